/*
 * Runs the networked pilot from ejection to its end. The owner's copy turns the motion flags of
 * PersonLocal into remote calls, and the handlers apply them to the canopy, skin and health.
 * Shots, a fatal fall and the runway trigger each set `gone_`, which shuts out later hits and
 * contacts, and on the owner's copy they finish in Leave. NetGameMaster supplies the team and
 * skins and takes back the kill series and the respawn request. The warm-up pilot is removed in
 * its own Start.
 */
#include "game/online/net_catapult_mode.h"

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/rigidbody2d.h"
#include "game/battle/master_volume.h"
#include "game/battle/scene_lookup.h"
#include "game/battle/sounds.h"
#include "game/online/net_game_master.h"
#include "game/online/net_vocabulary.h"
#include "game/online/person_local.h"
#include "game/online/player.h"
#include "game/online/player_local.h"
#include "game/online/relay_access.h"
#include "platform/relay/network_identity.h"
#include "platform/relay/relay_client.h"
#include "platform/relay/relay_network.h"

namespace game {
namespace {
// Each factor is multiplied by the master volume: at a master volume of 0.5 the catapult plays at
// 0.4 and the canopy at 0.5.
constexpr float kCatapultVolume = 0.8f, kCanopyVolume = 1;
constexpr float kCanopyKick = 10;
// A free fall that began above this height kills on the ground.
constexpr float kSafeFallHeight = -3.91f;

}  // namespace

void NetCatapultMode::Fields(engine::FieldVisitor& v) {
  v("localPers", localPers);
  v("_Player", _Player);
  v("rb", rb);
  // `flight` is one value per scene rather than a member, so it is exposed through a getter and a
  // setter.
  v.Property<bool>(
      "flight", [this] { return flight.Get(scene()); }, [this](bool f) { flight.Set(scene(), f); });
  v("Shadow", Shadow);
  v("personHp", personHp);
  v("team", team);
  v("_flag", _flag);
  v("soundOpenParachute", soundOpenParachute);
  v("soundCloseParachute", soundCloseParachute);
  v("soundCatapult", soundCatapult);
  v("volume", volume);
  v("skinPerson", skinPerson);
  v.Method(net::kShowPersonSkin, [this] { ShowPersonSkin(); });
  v.Method(net::kOpenParachute, [this] { OpenParachute(); });
  v.Method(net::kCloseParachute, [this] { CloseParachute(); });
  v.Method(net::kCloseParachuteWithShot, [this] { CloseParachuteWithShot(); });
  v.Method(net::kReduceHealth, [this](int d) { ReduceHealth(d); });
}

bool NetCatapultMode::IsMine() const {
  // A pilot without a network identity counts as the local one, so it runs with all the owner's
  // rules.
  return !identity_ || identity_->IsMine();
}

bool NetCatapultMode::IsRed() const {
  // `team` is this client's side, not the pilot's. On a blue client (team 0) the other player's
  // copy gives false == false, so that pilot is red.
  return (team == 1) == IsMine();
}

void NetCatapultMode::RPC(const char* name) {
  if (platform::NetworkIdentity* id = identity_.get()) id->RPC(name);
}

void NetCatapultMode::Awake() {
  identity_ = gameObject().GetComponent<platform::NetworkIdentity>();
  if (!localPers) localPers = gameObject().GetComponent<PersonLocal>();
  // Only the owner's copy runs and listens to buttons, the warm-up pilot's too.
  if (!IsMine() && localPers) localPers->SetEnabled(false);
  NetGameMaster* gm = NetGameMaster::Instance.in(scene());
  // Latched here because Start clears the game master's flag; pilots created after that are
  // ordinary ones.
  warmUp_ = IsMine() && gm && gm->warmUpPending;
}

void NetCatapultMode::Start() {
  // The other client made this pilot and took it away again at once (its
  // warm-up): the copy has nothing to show or say.
  if (platform::RelayClient* relay = net::Relay(engine());
      !IsMine() && relay && identity_ && !relay->FindObject(identity_->id()))
    return;
  volume = MasterVolumeOrFull(engine().prefs());
  SetVolume(soundOpenParachute, volume * kCanopyVolume);
  SetVolume(soundCloseParachute, volume * kCanopyVolume);
  SetVolume(soundCatapult, volume * kCatapultVolume);
  if (!warmUp_) Play(soundCatapult);
  // The fall height starts at the ejection point, so a pilot who never opens the canopy is judged
  // by where it left the plane.
  if (localPers) localPers->motion.PositionY = transform().position().y;
  NetGameMaster* gm = NetGameMaster::Instance.in(scene());
  if (gm) team = gm->team;
  // The plane is found by template name plus "(Clone)", so `team` must already have been taken
  // from the game master. The warm-up pilot gets no plane, and `_Player` is checked before each
  // use.
  if (IsMine() && !warmUp_)
    _Player = FindComponent<Player>(
        scene(), std::string(team == 1 ? net::kPlaneRed : net::kPlaneBlue) + "(Clone)");
  RPC(net::kShowPersonSkin);
  if (!IsMine() && gm) {
    // The opponent's pilot becomes the target of the game master's arrow. The index can come from
    // the other client, so it is checked against the list first.
    int skin = Skin();
    if (skin >= 0 && skin < static_cast<int>(skinPerson.size()))
      gm->target = skinPerson[static_cast<size_t>(skin)].get();
  }
  if (IsMine() && warmUp_) {
    // Set before the removal so that Update and the trigger handler ignore this pilot from here
    // on.
    gone_ = true;
    if (auto* net = platform::RelayNetwork::Of(engine()))
      net->Destroy(gameObject());
    else
      Destroy(gameObject());
    if (gm) gm->warmUpPending = false;
  }
}

int NetCatapultMode::Skin() const {
  NetGameMaster* gm = NetGameMaster::Instance.in(scene());
  if (!gm) return 0;
  // The skins are stored by side, left for blue and right for red, so the pilot's own colour picks
  // the field, not the client's.
  return IsRed() ? gm->rightCountPersonSkinID : gm->leftCountPersonSkinID;
}

void NetCatapultMode::ShowPersonSkin() {
  ShowOnly(skinPerson, Skin());
}

void NetCatapultMode::Update() {
  if (IsMine() && !gone_) StepCanopy();
}

void NetCatapultMode::StepCanopy() {
  PersonLocal* pilot = localPers.get();
  if (!pilot || !rb) return;
  PilotMotion& m = pilot->motion;
  // `parachute` is a one-shot request: it is cleared once the opening has been sent, and `flight`
  // then carries the state until landing. Without a request or an open flight there is nothing to
  // do, so touching the ground sends no closing call.
  if (m.parachute) {
    Play(soundOpenParachute);
    RPC(net::kOpenParachute);
    if (m.flag_addForceParachute) m.KickCanopy(gameObject(), *rb, kCanopyKick);
    m.parachute = false;
    flight.Set(scene(), true);
  } else if (!flight.Get(scene())) {
    return;
  }
  if (m.onGround) {
    RPC(net::kCloseParachute);
    flight.Set(scene(), false);
    m.Landed();
  }
}

void NetCatapultMode::OpenParachute() {
  PersonLocal* pilot = localPers.get();
  if (!pilot || !rb) return;
  // The sound depends on the result of OpenCanopy, so a call that it turns down stays silent.
  if (pilot->motion.OpenCanopy(*rb)) Play(soundOpenParachute);
}

void NetCatapultMode::CloseParachute() {
  PersonLocal* pilot = localPers.get();
  if (!pilot || !rb) return;
  pilot->motion.CloseCanopy(*rb);
  Play(soundCloseParachute);
}

void NetCatapultMode::CloseParachuteWithShot() {
  // Both clients pass the canopy hit on; the fall height counts from the first.
  PersonLocal* pilot = localPers.get();
  if (canopyShot_ || !pilot || !rb) return;
  canopyShot_ = true;
  pilot->motion.CanopyShotAway(transform(), *rb);
}

void NetCatapultMode::ReduceHealth(int dmg) {
  // One death is one point: bullets still in flight change nothing more.
  if (gone_) return;
  personHp -= net::DamageFrom(dmg);
  CheckHealth();
}

void NetCatapultMode::CheckHealth() {
  if (personHp > 0) return;
  gone_ = true;
  NetGameMaster* gm = NetGameMaster::Instance.in(scene());
  // The copy on the shooter's client only books the kill and lengthens the series. The ghost, the
  // score call and the pilot's removal are left to the owner's branch below, so they happen once
  // per death and not once per client.
  if (!IsMine()) {
    Player::Count(scene(), net::Feat::Kill, team, true);
    if (gm) {
      ++gm->series;
      gm->SeriesOfMurdersAnim();
    }
    return;
  }
  if (Player* plane = _Player.get()) plane->RPC(net::kHidePlane);
  // The ghost is created before Leave, while the pilot's position is still there to use.
  if (auto* net = platform::RelayNetwork::Of(engine()))
    net->Instantiate(net::kGhost, transform().position());
  Leave();
  if (PlayerLocal* plane = PlayerLocal::Instance.in(scene())) SetActive(plane->flightMode, true);
  if (Player* plane = _Player.get()) plane->RPC(net::kSetScoreRPC, {int32_t{team}});
  // The same kill is booked on this client as the other side's, so both clients' counters credit
  // the same colour.
  Player::Count(scene(), net::Feat::Kill, team, false);
  if (gm) gm->series = 0;
}

void NetCatapultMode::OnTriggerEnter2D(engine::Collider2D& other) {
  if (!IsMine() || gone_) return;
  const engine::GameObject& o = other.gameObject();
  if (o.CompareTag("Resp")) return BackOnRunway();
  PersonLocal* pilot = localPers.get();
  // A fall kills only with the canopy closed and a start above the limit: from -3.0 it is fatal,
  // from -4.2 it is not.
  if (o.CompareTag("Respawn") && pilot && !pilot->motion.openParachute &&
      pilot->motion.PositionY > kSafeFallHeight && _flag == 1)
    FellToDeath();
}

void NetCatapultMode::BackOnRunway() {
  // A return to the runway costs nothing: no ghost, no score call, and the kill series goes on.
  gone_ = true;
  if (Player* plane = _Player.get()) plane->RPC(net::kHidePlane);
  Shadow = scene().Find(std::string(team == 1 ? net::kShadowRed : net::kShadowBlue) + "(Clone)");
  if (engine::GameObject* shadow = Shadow.get()) {
    if (auto* net = platform::RelayNetwork::Of(engine()))
      net->Destroy(*shadow);
    else
      Destroy(*shadow);
  }
  Leave();
}

void NetCatapultMode::FellToDeath() {
  gone_ = true;
  engine::log::Info("Разбился");
  if (Player* plane = _Player.get()) plane->RPC(net::kHidePlane);
  if (auto* net = platform::RelayNetwork::Of(engine()))
    net->Instantiate(net::kGhost, transform().position());
  if (Player* plane = _Player.get()) plane->RPC(net::kSetScoreRPC, {int32_t{team}});
  if (PlayerLocal* plane = PlayerLocal::Instance.in(scene())) plane->enabledUI = true;
  // Like every other loss of the local side, a fall ends the kill series.
  if (NetGameMaster* gm = NetGameMaster::Instance.in(scene())) gm->series = 0;
  // Moves `_flag` off 1, the value that OnTriggerEnter2D requires for a fatal fall.
  ++_flag;
  Leave();
}

void NetCatapultMode::Leave() {
  // `catapult` has to be cleared before the countdown runs out: RunRespawnCountdown gives up
  // without respawning the plane while it is set.
  if (PlayerLocal* plane = PlayerLocal::Instance.in(scene())) plane->catapult = false;
  if (NetGameMaster* gm = NetGameMaster::Instance.in(scene())) gm->EnabledRespawn();
  if (PersonLocal* pilot = localPers.get()) {
    pilot->motion.openParachute = false;
    PilotControls& controls = pilot->controls();
    controls.ShowOverlays(true);
    NetGameMaster* gm = NetGameMaster::Instance.in(scene());
    engine::GameObject* plane = gm ? gm->Player_.get() : nullptr;
    // With no plane known the controls are handed a null transform.
    controls.ReturnTo(plane ? &plane->transform() : nullptr);
  }
  if (auto* net = platform::RelayNetwork::Of(engine()))
    net->Destroy(gameObject());
  else
    Destroy(gameObject());
}

}  // namespace game

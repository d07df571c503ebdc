/*
 * Adapts the shared player plane to a match between two clients. The base class handles flight and
 * shooting and calls the overrides here at take-off, loss, ejection and respawn. Those that
 * concern the opponent go out as remote calls through the Player on the same object, and spawned
 * objects go through the relay while a room is joined. Score, series and respawn permission are
 * settled in Lost.
 */
#include "game/online/player_local.h"

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "game/battle/master_volume.h"
#include "game/online/net_game_master.h"
#include "game/online/net_vocabulary.h"
#include "game/online/player.h"
#include "game/online/relay_access.h"
#include "platform/relay/network_identity.h"
#include "platform/relay/relay_client.h"
#include "platform/relay/relay_network.h"

#include <algorithm>

namespace game {
namespace {
constexpr float kExplosionVolume = 0.4f;
// The ejected pilot's shadow is made a little below the ground line.
constexpr float kShadowSpawnY = -4.8859f;
}  // namespace

void PlayerLocal::Fields(engine::FieldVisitor& v) {
  PlayerPlane::Fields(v);
  v("ExplosionSound", explosionAudio);
  v("countShots", countShots);
  v("enabledUI", enabledUI);
  v("maxYPosition", maxYPosition);
  v("minYPosition", minYPosition);
  v.Method(net::kShowPersonInCabin, [this] { ShowPersonInCabin(); });
  v.Method(net::kHidePersonInCabin, [this] { HidePersonInCabin(); });
  v.Method("ShowCatapultButton", [this] { ShowCatapultButton(); });
  v.Method("HideCatapultButton", [this] { HideCatapultButton(); });
  v.Method("ChangeAlpha", [this] { ChangeAlpha(); });
}

void PlayerLocal::Awake() {
  player_ = gameObject().GetComponent<Player>();
  shadowY = kShadowSpawnY;
  auto* identity = gameObject().GetComponent<platform::NetworkIdentity>();
  // The opponent's copy has this component too, so only the owner's may become the scene's
  // Instance.
  if (!identity || identity->IsMine()) Instance.Set(this);
}

void PlayerLocal::Start() {
  volume = MasterVolumeOrFull(engine().prefs());
  if (engine::AudioSource* boom = explosionAudio.get()) boom->SetVolume(volume * kExplosionVolume);
  StartControls(nullptr);
  platform::RelayClient* relay = net::Relay(engine());
  // Without a relay or a room, this client counts as the master and flies to the right.
  const bool master = !relay || !relay->InRoom() || relay->IsMasterClient();
  flight.MovX = master ? 1 : -1;
  // Comes after StartControls, so that the down and eject buttons start out disabled: TookOff
  // enables the first, Player::ChangeAlpha shows the second.
  ChangeAlpha();
}

void PlayerLocal::ChangeAlpha() {
  controls_.DisableDownButton();
  controls_.HideCatapultButton();
}

void PlayerLocal::FixedUpdate() {
  // The base step moves the plane first, and the clamp then corrects the result. A dead plane at y
  // = -5 is put back at -4.713, while a living one is left alone.
  PlayerPlane::FixedUpdate();
  if (!player_ || !player_->dead) return;
  engine::Vec3 p = transform().position();
  float y = std::clamp(p.y, minYPosition, maxYPosition);
  if (y != p.y) transform().SetPosition({p.x, y, p.z});
}

void PlayerLocal::Spawn(const std::string& templateName, engine::Vec3 at, float rotation) {
  // After the room is left (the other player went) the match goes on here
  // alone, with shots and pilots of this scene only.
  platform::RelayNetwork* net = platform::RelayNetwork::Of(engine());
  // A failed network spawn also falls through to the local one below.
  if (net && net->client().InRoom() && net->Instantiate(templateName, at, rotation)) return;
  PlayerPlane::Spawn(templateName, at, rotation);
}

void PlayerLocal::TookOff() {
  // The eject button waits for the end of the invulnerable seconds instead.
  controls_.EnableDownButton();
}

bool PlayerLocal::Armed() const {
  // Firing also waits for the invulnerable seconds to end, when Player::ChangeAlpha sets
  // fireSetInteractable again.
  return PlayerPlane::Armed() && (!player_ || player_->fireSetInteractable);
}

void PlayerLocal::Dead() {
  if (player_)
    player_->RPC(net::kDead);
  else
    Wreck();
}

void PlayerLocal::Lost(PlaneLoss loss) {
  NetGameMaster* gm = NetGameMaster::Instance.in(scene());
  // Has to precede the catapult test: a plane shot down after its pilot left still needs its
  // respawn enabled, though it gives no point. A crash enables it further down, only with the
  // pilot aboard.
  if (loss == PlaneLoss::ShotDown && gm) gm->EnabledRespawn();
  // The plane's pilot is out: its point, if any, is the pilot's to give.
  if (catapult) return;
  const int team = gm ? gm->team : 0;
  // The local team is sent as the side that lost, so a loss by team 0 raises rightScore.
  if (player_) player_->RPC(net::kSetScoreRPC, {int32_t{team}});
  // A crash costs the point but is no kill, so only being shot down is counted for the other side.
  if (loss == PlaneLoss::ShotDown) Player::Count(scene(), net::Feat::Kill, team, false);
  if (gm) {
    gm->series = 0;
    if (loss == PlaneLoss::Crashed) gm->EnabledRespawn();
  }
}

void PlayerLocal::Respawned() {
  ChangeAlpha();
  trigerAdd = true;
}

void PlayerLocal::Ejected() {
  // Tells the opponent's copy that the pilot is out, which stops it from scoring a kill on the
  // empty plane.
  if (player_) player_->RPC(net::kHidePersonInCabin);
}

}  // namespace game

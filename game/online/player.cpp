/*
 * Runs one networked plane, with IsMine splitting most of the work between the owner's copy and
 * the opponent's picture of it. Start takes over the local team, on which the choice of side and
 * skin rests, and begins the first invulnerable seconds. A hit enters through ReduceHealth and
 * passes ModifyHealth and CheckHealth, ending in fire or loss on the owner's copy and in visible
 * damage or a counted kill on the other. Respawn clears the marks of death and starts the
 * invulnerable seconds again. The owner's guard against late hits is dead, the copy's is
 * copyDown_.
 */
#include "game/online/player.h"

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/sprite_renderer.h"
#include "game/battle/master_volume.h"
#include "game/battle/scene_lookup.h"
#include "game/battle/sounds.h"
#include "game/online/net_game_master.h"
#include "game/online/net_vocabulary.h"
#include "game/online/player_local.h"
#include "platform/relay/network_identity.h"

#include <algorithm>

namespace game {
namespace {
constexpr float kHitVolume = 0.15f;
constexpr double kSkinDelay = 1;
constexpr float kInvulnerableSeconds = 2.3f;
constexpr float kPlaneSeeThrough = 0.4f, kPilotSeeThrough = 0.1f, kCrownSeeThrough = 0.4f;
constexpr float kBurnSeconds = 5;
constexpr float kSlowestBlink = 0.2f, kFastestBlink = 0.03f;
// Where the owner's plane comes back, by side.
constexpr engine::Vec3 kBlueStart{-6.5f, -4.713f, 0}, kRedStart{5.59f, -4.713f, 0};

void SetOpacity(const engine::Ref<engine::SpriteRenderer>& s, float a) {
  if (engine::SpriteRenderer* p = s.get()) p->SetOpacity(a);
}
// Skin numbers come from the game master; one outside the list gives null instead of reading past
// the end.
engine::GameObject* At(const std::vector<engine::Ref<engine::GameObject>>& list, int index) {
  return index >= 0 && index < static_cast<int>(list.size())
             ? list[static_cast<size_t>(index)].get()
             : nullptr;
}
engine::Color Lerp(engine::Color a, engine::Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}
}  // namespace

void Player::Fields(engine::FieldVisitor& v) {
  // The health itself lives in PlayerLocal, so without one it reads as 0 and a write is dropped.
  v.Property<int>(
      "playerHp", [this] { return lp ? lp->playerHp : 0; },
      [this](int hp) {
        if (lp) lp->playerHp = hp;
      });
  v("lp", lp);
  v("personSP", personSP);
  v("team", team);
  skins.Fields(v);
  v("personSkinID", personSkinID);
  v("Crown", Crown);
  v("crown_r", crown_r);
  v("flag_fire", flag_fire);
  v("fireTime", fireTime);
  v("fireSetInteractable", fireSetInteractable);
  v("dead", dead);
  v("blinkDuration", blinkDuration);
  v("blinkColor", blinkColor);
  v("currentBlinkInterval", currentBlinkInterval);
  v("blinkTimer", blinkTimer);
  v("isBlinking", isBlinking);
  v("originalColor", originalColor);
  v("HitsMe", HitsMe);
  v("HitsEnemy", HitsEnemy);
  v("volume", volume);
  // These names must match the ones passed to RPC. Respawn also sends kShowPersonInCabin, which
  // PlayerLocal::Fields binds, and kHidePersonInCabin is bound in both classes.
  v.Method(net::kSetTransparencyPlanes, [this] { setTransparencyPlanes(); });
  v.Method(net::kReduceHealth, [this](int d) { ReduceHealth(d); });
  v.Method(net::kDead, [this] { Dead(); });
  v.Method(net::kSetScoreRPC, [this](int t) { SetScoreRPC(t); });
  v.Method(net::kRespawn, [this] { Respawn(); });
  v.Method(net::kShowPersonInCabin1, [this] { ShowPersonInCabin_1(); });
  v.Method(net::kShowPersonInCabin2, [this] { ShowPersonInCabin_2(); });
  v.Method(net::kHidePlane, [this] { HidePlane(); });
  v.Method(net::kHidePersonInCabin, [this] { HidePersonInCabin(); });
}

// A plane without a network identity counts as the local one and takes the owner's branches.
bool Player::IsMine() const {
  return !identity_ || identity_->IsMine();
}

// Since team is the local client's on both planes, the opponent's copy must come out as the
// opposite side. With team 0, the local plane compares false with true and is blue, while the copy
// compares false with false and is red.
bool Player::IsRed() const {
  return (team == 1) == IsMine();
}

void Player::RPC(const std::string& name, std::vector<platform::CallArg> args) {
  if (platform::NetworkIdentity* id = identity_.get()) id->RPC(name, std::move(args));
}

void Player::Awake() {
  // IsMine reads identity_, so this has to come before the first test of it.
  identity_ = gameObject().GetComponent<platform::NetworkIdentity>();
  if (!lp) lp = gameObject().GetComponent<PlayerLocal>();
  if (!lp) return;
  if (IsMine()) {
    if (NetGameMaster* gm = NetGameMaster::Instance.in(scene())) gm->LocalPlayer = &gameObject();
    return;
  }
  // A picture of the other client's plane: it flies by the owner's poses,
  // and the local screen's panels and runway zone are not its to touch.
  lp->SetEnabled(false);
  lp->flightMode.reset();
  lp->respawnCollider.reset();
}

void Player::Start() {
  volume = MasterVolumeOrFull(engine().prefs());
  // A master volume of 0.5 leaves the hit sounds at 0.075.
  SetVolume(HitsMe, volume * kHitVolume);
  SetVolume(HitsEnemy, volume * kHitVolume);
  if (Crown && !crown_r) crown_r = Crown->GetComponent<engine::SpriteRenderer>();
  NetGameMaster* gm = NetGameMaster::Instance.in(scene());
  // The team must be known before the transparency call and ShowSkins, because both pick their
  // skins through IsRed.
  if (gm) {
    personSkinID = gm->personSkinID;
    team = gm->team;
  }
  if (IsMine()) Instance.Set(this);
  RPC(net::kSetTransparencyPlanes);
  changeAlpha_ = StartTask(ChangeAlphaLater());
  counters.Set(scene(), {});
  StartTask(ShowSkins());
}

// Red reads the right-hand number and blue the left-hand one. Without a master, the result is 0,
// the plain skin.
int Player::PlaneSkin() const {
  NetGameMaster* gm = NetGameMaster::Instance.in(scene());
  if (!gm) return 0;
  return IsRed() ? gm->rightCountPlaneSkinID : gm->leftCountPlaneSkinID;
}

int Player::PilotSkin() const {
  NetGameMaster* gm = NetGameMaster::Instance.in(scene());
  if (!gm) return 0;
  return IsRed() ? gm->rightCountPersonSkinID : gm->leftCountPersonSkinID;
}

engine::Task Player::ShowSkins() {
  co_await engine::Wait(kSkinDelay);
  // The skin numbers are read after the wait, so values the master receives during that second
  // still count.
  skins.Show(PilotSkin(), PlaneSkin());
  ShowCrown();
  // Each cabin pilot wears the scarf its own player's record asks for,
  // unless the scene takes every scarf away.
  if (NetGameMaster* gm = NetGameMaster::Instance.in(scene())) {
    const cloud::PilotLook& look = IsRed() ? gm->rightPilotLook : gm->leftPilotLook;
    // Any text other than "false" leaves the choice to the player's own record.
    skins.WearScarf(gm->showScarf != "false" && look.showScarf, look.colour);
  }
}

void Player::ShowCrown() {
  // Only its owner sees the crown, and only on a skin worn by both sides
  // that is not the plain one.
  NetGameMaster* gm = NetGameMaster::Instance.in(scene());
  const bool same = gm && gm->leftCountPlaneSkinID == gm->rightCountPlaneSkinID;
  SetActive(Crown, IsMine() && same && PlaneSkin() != 0);
}

void Player::setTransparencyPlanes() {
  if (!lp) return;
  skins.UseRenderer(*lp, PlaneSkin());
  engine::GameObject* pilot = At(skins.personInCabin, PilotSkin());
  personSP = pilot ? pilot->GetComponent<engine::SpriteRenderer>() : nullptr;
  // Read before the SetAlphas below, so the colour that blinking returns to does not pick up the
  // opacity set by this call.
  if (lp->sp && IsMine()) originalColor = lp->sp->color;
  // Picked during the first invulnerable seconds: as see-through as the rest.
  if (lp->godMod) SetAlphas(kPlaneSeeThrough, kPilotSeeThrough, kCrownSeeThrough);
}

void Player::SetAlphas(float plane, float pilot, float crown) {
  if (lp) SetOpacity(lp->PlaneGFX, plane);
  SetOpacity(personSP, pilot);
  SetOpacity(crown_r, crown);
}

engine::Task Player::ChangeAlphaLater() {
  co_await engine::Wait(kInvulnerableSeconds);
  // Cleared first, so that a later Respawn does not try to stop a task that has already run its
  // course.
  changeAlpha_ = {};
  ChangeAlpha();
}

// Ends the invulnerable seconds as one step: full opacity, damage counted again and fire allowed,
// which PlayerLocal::Armed reads from fireSetInteractable. The owner also gets the eject button
// here.
void Player::ChangeAlpha() {
  SetAlphas(1, 1, 1);
  fireSetInteractable = true;
  if (lp) lp->godMod = false;
  if (IsMine() && lp) lp->ShowCatapultButton();
}

void Player::Update() {
  const float dt = deltaTime();
  if (IsMine()) {
    if (flag_fire) Burn(dt);
  } else if (NetGameMaster* gm = NetGameMaster::Instance.in(scene());
             gm && gm->setTarget && !gm->target) {
    // If the skin number has no plane in the list, target stays null and the next frame tries
    // again.
    gm->target = At(skins.skinPlane, PlaneSkin());
  }
  if (isBlinking) Blink(dt);
}

void Player::ReduceHealth(int dmg) {
  ModifyHealth(dmg);
}

void Player::ModifyHealth(int dmg) {
  if (!lp) return;
  // One death is one point: bullets still in flight when the plane went
  // down (or hits on a copy that had not heard of it yet) change nothing.
  if (IsMine() ? dead : copyDown_) return;
  // An invulnerable plane loses no health and counts no hit, but the check below still runs on its
  // unchanged health.
  if (!lp->godMod) {
    lp->playerHp -= net::DamageFrom(dmg);
    // The owner counts the hit for the other side; the shooter's client,
    // holding the copy, for its own.
    Count(scene(), net::Feat::Hit, team, !IsMine());
    Play(IsMine() ? HitsEnemy : HitsMe);
  }
  CheckHealth();
}

// Relies on lp being set, which ModifyHealth has already tested.
void Player::CheckHealth() {
  NetGameMaster* gm = NetGameMaster::Instance.in(scene());
  if (IsMine()) {
    // The fire goes out before the loss is handled, so Burn cannot send one more hit for a plane
    // already down.
    if (lp->playerHp <= 0) StopBurning();
    // Dead and SetScoreRPC go out from PlayerLocal's loss (see there).
    lp->CheckHealth();
    // The last point of health sets the plane alight, and Burn sends the final hit unless the
    // plane is lost or respawns first.
    if (lp->playerHp == 1) StartBurning();
    return;
  }
  if (lp->playerHp > 0) return lp->ShowDamage();
  // Health alone cannot mark the kill as counted, because ReadState may overwrite playerHp with
  // the owner's older value. This flag holds until Respawn.
  copyDown_ = true;
  // A plane whose pilot is out scores no kill: its point, if any, is the pilot's.
  if (pilotOut_) return;
  Count(scene(), net::Feat::Kill, team, true);
  if (gm) {
    ++gm->series;
    gm->SeriesOfMurdersAnim();
  }
}

void Player::StartBurning() {
  // Both clocks start together, so with the default blinkDuration of 5 the blinking lasts as long
  // as the fire.
  blinkTimer = 0;
  isBlinking = true;
  flag_fire = true;
  fireTime = kBurnSeconds;
}

void Player::StopBurning() {
  flag_fire = false;
  isBlinking = false;
  if (lp && lp->sp) lp->sp->color = originalColor;
}

void Player::Burn(float dt) {
  fireTime -= dt;
  if (fireTime > 0) return;
  // The final hit goes out as a remote call, so it takes the same path through ReduceHealth as a
  // bullet's. Clearing flag_fire below keeps it to one call for each fire.
  RPC(net::kReduceHealth, {int32_t{1}});
  isBlinking = false;
  flag_fire = false;
  if (lp && lp->sp) lp->sp->color = originalColor;
}

void Player::Blink(float dt) {
  blinkTimer += dt;
  if (blinkTimer >= blinkDuration) {
    isBlinking = false;
    if (lp && lp->sp) lp->sp->color = originalColor;
    return;
  }
  float t = std::clamp(blinkTimer / blinkDuration, 0.0f, 1.0f);
  // The pace rises evenly with time: halfway through, at 2.5 of 5 seconds, t is 0.5 and the
  // interval is 0.2 - 0.17 * 0.5 = 0.115 seconds.
  currentBlinkInterval = kSlowestBlink - (kSlowestBlink - kFastestBlink) * t;
  // One cycle at a time: each reads the interval afresh at every step.
  if (!blinkCycle_) blinkCycle_ = StartTask(BlinkCycle());
}

// The flag is tested only between whole cycles. One already under way when blinking stops still
// runs through its fade back, so the sprite ends on originalColor.
engine::Task Player::BlinkCycle() {
  while (isBlinking) {
    engine::Task toBlink = FadeTo(blinkColor);
    co_await toBlink;
    co_await engine::Wait(currentBlinkInterval);
    engine::Task back = FadeTo(originalColor);
    co_await back;
    co_await engine::Wait(currentBlinkInterval);
  }
  blinkCycle_ = {};
}

engine::Task Player::FadeTo(engine::Color to) {
  // The sprite is looked up again after each wait, since it may be gone or replaced by the time
  // the next frame comes.
  auto sprite = [this] { return lp ? lp->sp.get() : nullptr; };
  const engine::Color from = sprite() ? sprite()->color : to;
  // The interval can shrink during a fade, which then finishes sooner. With an interval of 0 the
  // loop is skipped and the target colour is set at once.
  for (float elapsed = 0; elapsed < currentBlinkInterval;) {
    co_await engine::NextFrame();
    elapsed += deltaTime();
    if (engine::SpriteRenderer* s = sprite())
      s->color = Lerp(from, to, std::min(1.0f, elapsed / currentBlinkInterval));
  }
  if (engine::SpriteRenderer* s = sprite()) s->color = to;
}

void Player::Count(engine::Scene& scene, net::Feat feat, int localTeam, bool byLocalSide) {
  // The counters are fetched as a copy, so the changed copy has to be stored back for the scene.
  net::MatchCounters c = counters.Get(scene);
  c.Count(feat, localTeam, byLocalSide);
  counters.Set(scene, c);
}

void Player::Dead() {
  if (!lp) return;
  if (IsMine()) {
    SetActive(Crown, false);
    lp->HidePersonInCabin();
    // From here on ModifyHealth ignores hits on the owner's copy, and PlayerLocal::FixedUpdate
    // holds the wreck within its bounds.
    dead = true;
  }
  lp->Wreck();
}

void Player::SetScoreRPC(int sideThatLost) {
  NetGameMaster* gm = NetGameMaster::Instance.in(scene());
  if (!gm) return;
  // The argument names the loser, so the point goes to the other side: 1, the red team, raises
  // leftScore.
  if (sideThatLost != 0)
    ++gm->leftScore;
  else
    ++gm->rightScore;
}

void Player::Respawn() {
  // No respawn while the pilot is out. The owner knows this from its own catapult flag, the copy
  // from pilotOut_, which HidePlane clears.
  if (!lp || (IsMine() ? lp->catapult : pilotOut_)) return;
  if (IsMine()) {
    dead = false;
    // A plane that went down burning comes back without the fire.
    StopBurning();
    transform().SetLocalPosition(team == 0 ? kBlueStart : kRedStart);
    transform().SetLocalRotation(0);
  }
  copyDown_ = false;
  lp->Respawn();
  SetAlphas(kPlaneSeeThrough, kPilotSeeThrough, kCrownSeeThrough);
  if (IsMine()) ShowCrown();
  fireSetInteractable = false;
  // A timer left from an earlier life would end the new invulnerability early. Restarting it gives
  // the full 2.3 seconds from now.
  if (changeAlpha_) StopTask(changeAlpha_);
  changeAlpha_ = StartTask(ChangeAlphaLater());
  RPC(net::kShowPersonInCabin);
}

void Player::ShowPersonInCabin_1() {
  NetGameMaster* gm = NetGameMaster::Instance.in(scene());
  // Only a client playing team 0 reacts; ShowPersonInCabin_2 is the counterpart for team 1.
  if (gm && gm->team == 0) SetActive(gm->personGFX_1, true);
}

void Player::ShowPersonInCabin_2() {
  NetGameMaster* gm = NetGameMaster::Instance.in(scene());
  if (gm && gm->team == 1) SetActive(gm->personGFX_2, true);
}

void Player::HidePlane() {
  if (!lp) return;
  lp->HidePlane();
  if (IsMine())
    lp->HidePersonInCabin();
  else
    pilotOut_ = false;  // the pilot's fate is decided: the plane may come back
}

void Player::HidePersonInCabin() {
  // The owner needs no flag here. On the copy it blocks Respawn and keeps CheckHealth from
  // counting a kill for an empty plane.
  if (!IsMine()) pilotOut_ = true;
}

void Player::EnableInput() {
  if (lp) lp->EnableInput();
}

void Player::WriteState(skyduel::relay::ByteWriter& out) {
  // A plane without PlayerLocal still writes a 0, so the stream keeps the one integer that
  // ReadState expects.
  out.I32(lp ? lp->playerHp : 0);
}

void Player::ReadState(skyduel::relay::ByteReader& in) {
  // The value is taken from the stream even when lp is missing, and a short or broken message
  // leaves the health as it was.
  int32_t hp = in.I32();
  if (in.ok() && lp) lp->playerHp = hp;
}

}  // namespace game

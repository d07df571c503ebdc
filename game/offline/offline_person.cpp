#include "game/offline/offline_person.h"

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/device/prefs.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/camera.h"
#include "game/offline/game_master.h"
#include "game/offline/master_volume.h"
#include "game/offline/offline_player.h"
#include "game/offline/scene_lookup.h"

namespace game {
namespace {
constexpr float kCatapultVolume = 0.8f, kJumpVolume = 0.9f, kCanopyVolume = 1;
// A free fall that began above this height kills on the ground.
constexpr float kSafeFallHeight = -3.91f;

void Play(const engine::Ref<engine::AudioSource>& s) {
  if (engine::AudioSource* p = s.get()) p->Play();
}
void SetVolume(const engine::Ref<engine::AudioSource>& s, float v) {
  if (engine::AudioSource* p = s.get()) p->SetVolume(v);
}
}  // namespace

void OfflinePerson::Fields(engine::FieldVisitor& v) {
  v("rb", rb);
  motion.Fields(v);
  v.Property<bool>("flight", [this] { return flight.Get(scene()); }, [this](bool f) { flight.Set(scene(), f); });
  v("personHp", personHp);
  v("skinPerson", skinPerson);
  v("ghost", ghost);
  v("soundCatapult", soundCatapult);
  v("soundJump", soundJump);
  v.Method("ReduceHealth", [this](int d) { ReduceHealth(d); });
  v.Method("CloseParachuteWithShot", [this] { CloseParachuteWithShot(); });
}

void OfflinePerson::Awake() { Instance.Set(this); }

void OfflinePerson::Start() {
  Instance.Set(this);
  float volume = MasterVolumeOrFull(engine().prefs());
  SetVolume(soundCatapult, volume * kCatapultVolume);
  SetVolume(soundJump, volume * kJumpVolume);
  SetVolume(motion.soundOpenParachute, volume * kCanopyVolume);
  SetVolume(motion.soundCloseParachute, volume * kCanopyVolume);

  engine::Scene& s = scene();
  camera_ = FindComponent<engine::FollowCamera>(s, "Camera");
  if (camera_) camera_->Follow = &transform();
  plane_ = FindComponent<OfflinePlayer>(s, "Plane_allSkin");
  flightPanel_ = FindObject(s, "FlightControlMode");
  pilotPanel_ = FindObject(s, "CatapultСontrolMode");
  parachuteButton_ = FindObject(s, "ParachuteButton");
  clickJump_ = FindObject(s, "ClickJumpButton");
  clickLeft_ = FindObject(s, "ClickLeftButton");
  clickRight_ = FindObject(s, "ClickRightButton");
  SetPanelShown(parachuteButton_, true);
  SetActive(flightPanel_, false);
  SetPanelShown(pilotPanel_, true);
  Wire();
  ShowOverlays(false);

  if (rb && plane_) motion.Throw(*rb, plane_->transform().up());
  GameMaster* gm = GameMaster::Instance.get();
  int skin = gm ? gm->countPersonSkin : 0;
  for (size_t i = 0; i < skinPerson.size(); ++i) SetActive(skinPerson[i], static_cast<int>(i) == skin);
  if (skin >= 0 && skin < static_cast<int>(skinPerson.size()) && skinPerson[skin])
    anim_ = skinPerson[skin]->GetComponent<engine::Animator>();
  if (engine::GameObject* shadow = s.Find("Shadow(Clone)")) shadowAnim_ = shadow->GetComponent<engine::Animator>();
  motion.PositionY = transform().position().y;
  Play(soundCatapult);
}

void OfflinePerson::Listen(engine::Button* button, bool press, std::function<void()> fn) {
  if (!button) return;
  auto owner = life();
  auto guarded = [owner, fn = std::move(fn)] {
    if (owner->alive) fn();
  };
  engine::ListenerId id = press ? button->AddPressListener(guarded) : button->AddReleaseListener(guarded);
  listeners_.emplace_back(button, id);
}

void OfflinePerson::Wire() {
  engine::Scene& s = scene();
  struct Run {
    const char* button;
    float direction;
    engine::Ref<engine::GameObject>* overlay;
  };
  for (Run run : {Run{"RightButton", 1, &clickRight_}, Run{"LeftButton", -1, &clickLeft_}}) {
    auto* b = FindComponent<engine::Button>(s, run.button);
    Listen(b, true, [this, run] {
      motion.MovX = run.direction;
      SetActive(*run.overlay, true);
      motion.buttonUp = false;
    });
    Listen(b, false, [this, run] {
      motion.MovX = 0;
      SetActive(*run.overlay, false);
      motion.buttonUp = true;
    });
  }
  Listen(FindComponent<engine::Button>(s, "ParachuteButton"), true, [this] { OnParachutePress(); });
  auto* jump = FindComponent<engine::Button>(s, "JumpButton");
  Listen(jump, true, [this] { OnJumpPress(); });
  Listen(jump, false, [this] { SetActive(clickJump_, false); });
}

void OfflinePerson::OnDestroy() {
  for (auto& [button, id] : listeners_)
    if (engine::Button* b = button.get()) b->RemoveListener(id);
  listeners_.clear();
}

void OfflinePerson::Update() {
  if (!rb) return;
  motion.Move(transform(), *rb, engine().physics(), deltaTime());
  if (engine::Animator* a = anim_.get()) {
    a->SetBool("IsJumping", !motion.onGround);
    if (motion.MovX == 0 || !flight.Get(scene())) a->SetBool("IsRunning", motion.MovX != 0);
  }
  bool inFlight = flight.Get(scene());
  motion.StepParachute(gameObject(), *rb, inFlight);
  flight.Set(scene(), inFlight);
}

void OfflinePerson::OnParachutePress() {
  motion.RequestParachute();
  SetPanelShown(parachuteButton_, false);
}

void OfflinePerson::OnJumpPress() {
  if (!rb || !motion.Jump(*rb)) return;
  if (engine::Animator* a = anim_.get()) a->SetTrigger("TakeOf");
  if (engine::Animator* a = shadowAnim_.get()) a->SetTrigger("Jump");
  SetActive(clickJump_, true);
  Play(soundJump);
}

void OfflinePerson::CloseParachuteWithShot() {
  if (rb) motion.CanopyShotAway(transform(), *rb);
}

void OfflinePerson::ReduceHealth(int dmg) {
  personHp -= dmg;
  CheckHealth();
}

void OfflinePerson::CheckHealth() {
  if (personHp > 0 || done_) return;
  done_ = true;
  if (plane_) plane_->HidePlane();
  ShowOverlays(true);
  GameMaster* gm = GameMaster::Instance.get();
  if (plane_) plane_->catapult = false;
  if (gm) gm->EnabledRespawn();
  if (ghost) Instantiate(ghost.name, transform().position());
  Destroy(gameObject());
  FollowPlane();
  if (plane_) SetActive(plane_->flightMode, true);
  SetPanelShown(pilotPanel_, false);
  motion.openParachute = false;
  if (gm) gm->Score(PointEvent::PilotShot);
}

void OfflinePerson::OnTriggerEnter2D(engine::Collider2D& other) {
  if (done_) return;
  const engine::GameObject& o = other.gameObject();
  if (o.CompareTag("Resp")) return BackToPlane();
  if (o.CompareTag("Respawn") && !motion.openParachute && motion.PositionY > kSafeFallHeight) Crash();
}

void OfflinePerson::BackToPlane() {
  done_ = true;
  if (plane_) {
    plane_->HidePlane();
    plane_->catapult = false;
  }
  if (GameMaster* gm = GameMaster::Instance.get()) gm->EnabledRespawn();
  Destroy(gameObject());
  FollowPlane();
  SetPanelShown(pilotPanel_, false);
  motion.openParachute = false;
  ShowOverlays(true);
}

void OfflinePerson::Crash() {
  done_ = true;
  engine::log::Info("Разбился");
  GameMaster* gm = GameMaster::Instance.get();
  if (plane_) {
    SetActive(plane_->flightMode, false);
    plane_->HidePlane();
    if (engine::Collider2D* zone = plane_->respawnCollider.get()) zone->gameObject().SetActive(false);
  }
  if (ghost) Instantiate(ghost.name, transform().position());
  FollowPlane();
  SetPanelShown(pilotPanel_, false);
  if (gm) {
    gm->EnabledRespawn();
    gm->Score(PointEvent::PilotCrashed);
  }
  ShowOverlays(true);
  Destroy(gameObject());
  if (plane_) plane_->catapult = false;
}

void OfflinePerson::FollowPlane() {
  if (camera_ && plane_) camera_->Follow = &plane_->transform();
}

void OfflinePerson::ShowOverlays(bool shown) {
  SetActive(clickJump_, shown);
  SetActive(clickLeft_, shown);
  SetActive(clickRight_, shown);
}

}  // namespace game

/*
 * Runs the bird hunt from entry to exit. Start gathers the birds, may start a scarf task and arms
 * the respawn timer; Update then serves that timer, refreshes the kill label and watches for an
 * empty sky. A crash comes in through EnabledRespawn, which only rearms the timer. Waits for the
 * record, the next flock and the fade before the menu run as tasks, so Update carries on
 * meanwhile.
 */
#include "game/birds/bird_game_master.h"

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/device/device.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/graphic.h"
#include "game/account/account_manager.h"
#include "game/birds/bird_patrol.h"
#include "game/birds/bird_plane.h"
#include "game/cloud/cloud_layout.h"
#include "game/cloud/pilot_look.h"
#include "game/replay/deliveries.h"
#include "game/shell/services.h"
#include "game/shell/shell.h"
#include "platform/cloud/database.h"

#include <nlohmann/json.hpp>

namespace game {
namespace {
constexpr double kFadeSeconds = 0.5;
}  // namespace

void BirdGameMaster::Fields(engine::FieldVisitor& v) {
  v("anim", anim);
  respawn.Fields(v);
  v("countPersonSkin", countPersonSkin);
  v("countPlaneSkin", countPlaneSkin);
  v("_Player", _Player);
  v("textKills", textKills);
  v("flockDown", flockDown);
  v("flockPause", flockPause);
  v("flock", flock);
  v.Method("LoadMenu", [this] { LoadMenu(); });
  v.Method("EnabledRespawn", [this] { EnabledRespawn(); });
}

void BirdGameMaster::Awake() {
  Instance.Set(this);
}

void BirdGameMaster::Start() {
  if (anim) anim->SetTrigger("FadeOut");
  engine().device().SetScreenNeverSleeps(true);
  Services* services = Services::Of(engine());
  DBreference = services ? services->database : nullptr;
  if (const platform::cloud::User* signedIn = AccountManager::user(engine())) user = *signedIn;
  // The replay is tested first, so during playback the look comes from the recording even when a
  // player is signed in and the database is there.
  if (replay::Playing(engine()))
    StartTask(WearReplayedScarf());
  else if (user && DBreference)
    StartTask(WearScarf(user->uid));
  // The list is built once, here. It keeps birds that are later switched off, which is how
  // NextFlock can still reach them.
  for (const auto& object : scene().objects())
    if (auto* bird = object->GetComponent<BirdPatrol>()) birds_.emplace_back(bird);
  // The plane rolls onto the runway behind the fade, as after a crash.
  EnabledRespawn();
}

// The id is taken by value because the task is suspended during the database read and needs its
// own copy.
engine::Task BirdGameMaster::WearScarf(std::string userID) {
  skyduel::Result<platform::cloud::Snapshot> record =
      co_await DBreference->Get(cloud::UserPath(userID));
  // Without the record the pilot flies without a scarf.
  if (!record) co_return;
  // Delivered under the same kind that WearReplayedScarf waits for, so a replay can dress the
  // pilot without the database.
  replay::Deliver(engine(), replay::DeliveryKind::ProfileRecord,
                  replay::MatchRecord(record.value(), user->displayName).JsonText());
  WearLook(record.value());
}

engine::Task BirdGameMaster::WearReplayedScarf() {
  std::optional<std::string> record;
  auto recordRead = replay::Arrival(engine(), replay::DeliveryKind::ProfileRecord, record);
  co_await recordRead;
  WearLook(platform::cloud::Snapshot::FromJson({}, *record));
}

void BirdGameMaster::WearLook(const platform::cloud::Snapshot& record) {
  cloud::PilotLook look = cloud::ReadPilotLook(record);
  if (BirdPlane* plane = BirdPlane::Instance.get())
    plane->skins.WearScarf(look.showScarf, look.colour);
}

void BirdGameMaster::Update() {
  if (respawn.RunSpawnTimer) {
    // The plane is held before the timer is advanced, so in the frame the wait ends it is already
    // at the spawn spot when BringBack respawns it.
    HoldAtSpawnSpot(_Player.get());
    if (respawn.RunsOut(deltaTime())) BringBack(BirdPlane::Instance.get());
  }
  if (engine::Text* label = textKills.get()) {
    const BirdPlane* plane = BirdPlane::Instance.get();
    label->text = std::to_string(plane ? plane->CountKills : 0);
  }
  // A scene without birds also has none left, so the empty() test keeps it from announcing flock
  // after flock.
  if (!flockComing_ && !birds_.empty() && BirdsLeft() == 0) StartTask(NextFlock());
}

engine::Task BirdGameMaster::NextFlock() {
  // Raised for the whole pause, since BirdsLeft() stays 0 until the birds return and Update would
  // otherwise start another task each frame. It is lowered only after ComeBack has restored their
  // health.
  flockComing_ = true;
  if (engine::Animator* message = flockDown.get()) message->SetTrigger("Show");
  co_await engine::Wait(flockPause);
  for (const auto& bird : birds_)
    if (BirdPatrol* b = bird.get()) b->ComeBack();
  ++flock;
  flockComing_ = false;
}

void BirdGameMaster::EnabledRespawn() {
  respawn.Start();
}

void BirdGameMaster::LoadMenu() {
  StartTask(loadLevel());
}

engine::Task BirdGameMaster::loadLevel() {
  if (anim) anim->SetTrigger("FadeInFull");
  co_await engine::Wait(kFadeSeconds);
  engine().scenes().LoadScene(kSceneMenu);
}

int BirdGameMaster::BirdsLeft() const {
  int left = 0;
  // A living bird whose object or parent is switched off is not counted, so it cannot hold up the
  // next flock.
  for (const auto& bird : birds_)
    if (const BirdPatrol* b = bird.get(); b && b->alive() && b->gameObject().activeInHierarchy())
      ++left;
  return left;
}

void BirdGameMaster::AddReport(nlohmann::json& report) const {
  const BirdPlane* plane = BirdPlane::Instance.get();
  report["CountKills"] = plane ? plane->CountKills : 0;
  report["birdsLeft"] = BirdsLeft();
  report["flock"] = flock;
}

}  // namespace game

// The game's write tasks against the real server, started by a component
// and run by the frame loop of a headless engine.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/task.h"
#include "game/cloud/cloud_layout.h"
#include "game/cloud/write_tasks.h"
#include "platform/cloud/auth.h"
#include "platform/cloud/database.h"
#include "tests/integration/cloud/cloud_process.h"
#include "tests/engine/support/engine_fixture.h"
#include "tests/integration/cloud/main_loop.h"

namespace skyduel::test {
namespace {

namespace gc = game::cloud;
using platform::cloud::Snapshot;

class Owner final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "Owner";
  std::string_view TypeName() const override { return kTypeName; }
};

class WriteTasks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    engine_.Register<Owner>();
    engine_.Start();
    owner_ = engine_.scene().Find("Owner")->GetComponent<Owner>();
    ASSERT_NE(owner_, nullptr);
    platform::cloud::ConnectionOptions o;
    o.url = server_.Url();
    connection_ = std::make_unique<platform::cloud::Connection>(queue_, o);
    auth_ = std::make_unique<platform::cloud::Auth>(*connection_);
    db_ = std::make_unique<platform::cloud::Database>(*connection_);
    auto user = Await(queue_, auth_->CreateUserWithEmail("tasks@example.com", "secret1"));
    ASSERT_TRUE(user && user->ok());
    uid_ = user->value().uid;
  }
  // Starts every task, then runs frames until all have ended.
  void Run(std::vector<engine::Task> tasks) {
    for (auto& t : tasks) owner_->StartTask(std::move(t));
    ASSERT_TRUE(PumpUntil(queue_, [&] {
      engine_.Frames(1);
      return engine_.engine().tasks().size() == 0;
    }));
  }

  Snapshot Record() {
    auto r = Await(queue_, db_->Get(gc::UserPath(uid_)));
    EXPECT_TRUE(r && r->ok());
    return r && r->ok() ? r->value() : Snapshot();
  }

  CloudProcess server_;
  enginetest::EngineFixture engine_{{R"({"objects": [{"name": "Owner", "components": [{"type": "Owner"}]}]})"}};
  engine::MainLoopQueue& queue_ = engine_.engine().mainLoop();
  Owner* owner_ = nullptr;
  std::unique_ptr<platform::cloud::Connection> connection_;
  std::unique_ptr<platform::cloud::Auth> auth_;
  std::unique_ptr<platform::cloud::Database> db_;
  std::string uid_;
};

TEST_F(WriteTasks, ANewProfileGetsZerosOnePlaneAndTheDefaultSkins) {
  auto& db = *db_;
  std::vector<engine::Task> tasks;
  tasks.push_back(gc::UpdateTimeInGame(db, uid_, 0));
  tasks.push_back(gc::UpdateCountPlanes(db, uid_));
  tasks.push_back(gc::UpdateWins(db, uid_, 0));
  tasks.push_back(gc::UpdateLose(db, uid_, 0));
  tasks.push_back(gc::UpdateDead(db, uid_, 0));
  tasks.push_back(gc::UpdateShots(db, uid_, 0));
  tasks.push_back(gc::UpdateSilver(db, uid_, 0));
  tasks.push_back(gc::UpdateGold(db, uid_, 0));
  tasks.push_back(gc::UpdateFights(db, uid_, 0));
  tasks.push_back(gc::UpdatePlayerCountHits(db, uid_, 0));
  tasks.push_back(gc::UpdatePlayerCountKills(db, uid_, 0));
  tasks.push_back(gc::UpdateSkin(db, uid_, gc::kDefaultPlaneSkin));
  tasks.push_back(gc::UpdatePersonSkin(db, uid_, gc::kDefaultPersonSkin));
  Run(std::move(tasks));

  auto record = Record();
  EXPECT_EQ(record.Child(gc::kGeneralStatistics).JsonText(),
            R"({"countDeads":0,"countFights":0,"countHits":0,"countKills":0,"countPlanes":1,"countShots":0,)"
            R"("lose":0,"timeInGame":0,"victories":0})");
  EXPECT_EQ(record.Child(gc::kCurrency).JsonText(), R"({"gold":0,"silver":0})");
  EXPECT_FALSE(record.HasChild("currency"));  // only the Cyrillic key
  EXPECT_EQ(record.Child(gc::kSkinId).AsString(), "364b1ba2");
  EXPECT_EQ(record.Child(gc::kPersonSkinId).AsString(), "6f14e0fc");
}

TEST_F(WriteTasks, EachTaskStoresItsValueAtItsPathWithItsType) {
  auto& db = *db_;
  struct Case {
    std::function<engine::Task()> start;
    std::string path;
    std::string json;
  };
  const std::string stats = std::string(gc::kGeneralStatistics) + "/";
  const std::string money = std::string(gc::kCurrency) + "/";
  const Case cases[] = {
      {[&] { return gc::UpdateTimeInGame(db, uid_, 31); }, stats + "timeInGame", "31"},
      {[&] { return gc::UpdateWins(db, uid_, 12); }, stats + "victories", "12"},
      {[&] { return gc::UpdateLose(db, uid_, 7); }, stats + "lose", "7"},
      {[&] { return gc::UpdateDead(db, uid_, 40); }, stats + "countDeads", "40"},
      {[&] { return gc::UpdateShots(db, uid_, 2147483647); }, stats + "countShots", "2147483647"},
      {[&] { return gc::UpdateFights(db, uid_, 19); }, stats + "countFights", "19"},
      {[&] { return gc::UpdatePlayerCountHits(db, uid_, 230); }, stats + "countHits", "230"},
      {[&] { return gc::UpdatePlayerCountKills(db, uid_, 55); }, stats + "countKills", "55"},
      {[&] { return gc::UpdateCountPlaneses(db, uid_, 3); }, stats + "countPlanes", "3"},
      {[&] { return gc::UpdateSilver(db, uid_, 1210); }, money + "silver", "1210"},
      {[&] { return gc::UpdateGold(db, uid_, 8); }, money + "gold", "8"},
      {[&] { return gc::UpdateSkin(db, uid_, "e80e6043"); }, "skinID", "\"e80e6043\""},
      {[&] { return gc::UpdatePersonSkin(db, uid_, "4d70b2fb"); }, "personSkinID", "\"4d70b2fb\""},
      {[&] { return gc::SetSettingScarfOff(db, uid_); }, "generalSetting/showScarf", "\"false\""},
      {[&] { return gc::SetAchievements(db, uid_, "battle", 3, true); }, "achievements/battle/level_3", "true"},
      {[&] { return gc::UpdateUsername(db, uid_, "Ace_Pilot"); }, "username", "\"Ace_Pilot\""},
  };
  for (const auto& c : cases) {
    std::vector<engine::Task> one;
    one.push_back(c.start());
    Run(std::move(one));
    EXPECT_EQ(Record().Child(c.path).JsonText(), c.json) << c.path;
  }
  std::vector<engine::Task> on;
  on.push_back(gc::SetSettingScarfOn(db, uid_));
  Run(std::move(on));
  EXPECT_EQ(Record().Child("generalSetting/showScarf").AsString(), "true");
}

TEST_F(WriteTasks, AFailedWriteEndsTheTaskAndLeavesTheOldValue) {
  auto other = Await(queue_, auth_->CreateUserWithEmail("other@example.com", "secret1"));
  ASSERT_TRUE(other && other->ok());
  // Signed in as "other" now: the first player's record is not its to write.
  std::vector<engine::Task> tasks;
  tasks.push_back(gc::UpdateGold(*db_, uid_, 1000000));
  Run(std::move(tasks));
  ASSERT_TRUE(Await(queue_, auth_->SignInWithEmail("tasks@example.com", "secret1"))->ok());
  EXPECT_FALSE(Record().HasChild(std::string(gc::kCurrency) + "/gold"));
}

TEST_F(WriteTasks, BalanceChangesKeepConcurrentOnesAndNeverGoBelowZero) {
  platform::cloud::ConnectionOptions o;
  o.url = server_.Url();
  platform::cloud::Connection tabletLink(queue_, o);
  platform::cloud::Auth tabletAuth(tabletLink);
  platform::cloud::Database tablet(tabletLink);
  ASSERT_TRUE(Await(queue_, tabletAuth.SignInWithEmail("tasks@example.com", "secret1"))->ok());

  // Nothing stored yet counts as 0.
  std::vector<engine::Future<Result<Snapshot>>> adds;
  for (int i = 0; i < 10; ++i) {
    adds.push_back(gc::ChangeBalance(*db_, uid_, gc::kSilver, 10));
    adds.push_back(gc::ChangeBalance(tablet, uid_, gc::kSilver, 10));
  }
  ASSERT_TRUE(PumpUntil(queue_, [&] {
    for (auto& f : adds)
      if (!f.IsCompleted()) return false;
    return true;
  }));
  for (auto& f : adds) EXPECT_TRUE(f.Get().ok());
  EXPECT_EQ(Record().Child(std::string(gc::kCurrency) + "/silver").AsInt(), 200);

  auto spend = Await(queue_, gc::ChangeBalance(*db_, uid_, gc::kSilver, -201));
  ASSERT_TRUE(spend);
  EXPECT_EQ(spend->error().kind, "aborted");
  auto rest = Await(queue_, gc::ChangeBalance(*db_, uid_, gc::kSilver, -200));
  ASSERT_TRUE(rest && rest->ok());
  EXPECT_EQ(rest->value().AsInt(), 0);
}

}  // namespace
}  // namespace skyduel::test

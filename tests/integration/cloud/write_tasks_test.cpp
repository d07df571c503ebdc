// The record's write tasks against the real server, watched by a component
// of a headless engine as the game's controllers watch them.
#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "game/cloud/cloud_layout.h"
#include "game/cloud/currency_conversion.h"
#include "game/cloud/statistics.h"
#include "game/cloud/write_tasks.h"
#include "platform/cloud/auth.h"
#include "platform/cloud/database.h"
#include "tests/engine/support/engine_fixture.h"
#include "tests/integration/cloud/cloud_process.h"
#include "tests/integration/cloud/main_loop.h"

namespace skyduel::test {
namespace {

namespace gc = game::cloud;
using platform::cloud::Snapshot;

// Carries no behaviour of its own: the write tasks are constructed on a component, and this one
// exists to be that component. Its type name must match the "type" entry in the scene JSON given
// to the fixture's engine.
class Owner final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "Owner";
  std::string_view TypeName() const override { return kTypeName; }
};

// One signed-in machine: its own connection, with the auth and database objects built on it. Two
// of these give two independent sessions against one server. `link` has to stay declared first,
// since members are built in declaration order and the other two take it in their constructors.
struct Device {
  Device(engine::MainLoopQueue& queue, const std::string& url)
      : link(queue,
             [&] {
               platform::cloud::ConnectionOptions o;
               o.url = url;
               return o;
             }()),
        auth(link),
        db(link) {}
  platform::cloud::Connection link;
  platform::cloud::Auth auth;
  platform::cloud::Database db;
};

class WriteTasks : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    SKYDUEL_NEED_BACKEND(backend_);
    ASSERT_TRUE(server_.Start());
    // Registered before the start because the scene names this component type, and the lookup just
    // below expects to find it in place.
    engine_.Register<Owner>();
    engine_.Start();
    owner_ = engine_.scene().Find("Owner")->GetComponent<Owner>();
    ASSERT_NE(owner_, nullptr);
    phone_ = std::make_unique<Device>(queue_, server_.Url());
    auto user = Await(queue_, phone_->auth.CreateUserWithEmail("tasks@example.com", "secret1"));
    ASSERT_TRUE(user && user->ok());
    // Creating the user also leaves the phone signed in as that user, which the writes and the
    // reads in Record() then rely on.
    uid_ = user->value().uid;
    tasks_ = std::make_unique<gc::WriteTasks>(*owner_, phone_->db, uid_);
  }

  // Runs frames until every write has its answer and its watcher ended.
  void Finish(const gc::WriteTasks& tasks) {
    // Each check also plays one engine frame, because the watchers are engine tasks and would not
    // advance on the queue alone. Pending() covers just the tasks passed in, while the engine's
    // task count covers watchers started through any other WriteTasks too. A timeout fails the
    // test but returns only from this helper, so the caller's next lines still run.
    ASSERT_TRUE(PumpUntil(queue_, [&] {
      engine_.Frames(1);
      return !tasks.Pending() && engine_.engine().tasks().size() == 0;
    }));
  }

  // Reads the first player's whole record as whoever the phone is signed in as at that moment. A
  // failed read is recorded as a test failure and gives an empty snapshot, so the caller's
  // comparisons fail too instead of crashing.
  Snapshot Record() {
    auto r = Await(queue_, phone_->db.Get(gc::UserPath(uid_)));
    EXPECT_TRUE(r && r->ok());
    return r && r->ok() ? r->value() : Snapshot();
  }

  // The declaration order matters: the server takes its arguments from the backend, `queue_`
  // refers into the engine, and the tasks use the phone's database. Destruction runs in reverse,
  // so the tasks go first and the backend last.
  TestBackend backend_{GetParam()};
  CloudProcess server_{backend_.Args()};
  enginetest::EngineFixture engine_{
      {R"({"objects": [{"name": "Owner", "components": [{"type": "Owner"}]}]})"}};
  engine::MainLoopQueue& queue_ = engine_.engine().mainLoop();
  Owner* owner_ = nullptr;
  std::unique_ptr<Device> phone_;
  std::string uid_;
  std::unique_ptr<gc::WriteTasks> tasks_;
};

TEST_P(WriteTasks, ANewProfileGetsZerosOnePlaneAndTheDefaultSkins) {
  auto& t = *tasks_;
  t.UpdateTimeInGame(0);
  // Takes no number, yet a count of 1 is expected below; UpdateCountPlaneses is the one that
  // stores a given count.
  t.UpdateCountPlanes();
  t.UpdateWins(0);
  t.UpdateLose(0);
  t.UpdateDead(0);
  t.UpdateShots(0);
  t.UpdateSilver(0);
  t.UpdateGold(0);
  t.UpdateFights(0);
  t.UpdatePlayerCountHits(0);
  t.UpdatePlayerCountKills(0);
  t.UpdateSkin(gc::kDefaultPlaneSkin);
  t.UpdatePersonSkin(gc::kDefaultPersonSkin);
  Finish(t);

  auto record = Record();
  // Comparing the whole object as text also catches a missing or an unexpected key, not just a
  // wrong value.
  EXPECT_EQ(
      record.Child(gc::kGeneralStatistics).JsonText(),
      R"({"countDeads":0,"countFights":0,"countHits":0,"countKills":0,"countPlanes":1,"countShots":0,)"
      R"("lose":0,"timeInGame":0,"victories":0})");
  EXPECT_EQ(record.Child(gc::kCurrency).JsonText(), R"({"gold":0,"silver":0})");
  EXPECT_FALSE(record.HasChild("currency"));  // only the Cyrillic key
  EXPECT_EQ(record.Child(gc::kSkinId).AsString(), "364b1ba2");
  EXPECT_EQ(record.Child(gc::kPersonSkinId).AsString(), "6f14e0fc");
  nlohmann::json report;
  t.Report(report);
  EXPECT_TRUE(report["failed"].empty()) << report.dump();
}

TEST_P(WriteTasks, EachMemberStoresItsValueAtItsPathWithItsType) {
  struct Case {
    std::function<void(gc::WriteTasks&)> start;
    std::string path;
    std::string json;
  };
  const std::string stats = std::string(gc::kGeneralStatistics) + "/";
  const std::string money = std::string(gc::kCurrency) + "/";
  // The expected text is JSON, so it pins the type as well as the value: the scarf setting is the
  // string "true" in quotes, an achievement a bare boolean. 2147483647 is the largest 32-bit
  // signed integer. Silver and gold take a change, not a balance, and read back as 1210 and 8 only
  // because nothing was stored before.
  const Case cases[] = {
      {[](auto& t) { t.UpdateTimeInGame(31); }, stats + "timeInGame", "31"},
      {[](auto& t) { t.UpdateWins(12); }, stats + "victories", "12"},
      {[](auto& t) { t.UpdateLose(7); }, stats + "lose", "7"},
      {[](auto& t) { t.UpdateDead(40); }, stats + "countDeads", "40"},
      {[](auto& t) { t.UpdateShots(2147483647); }, stats + "countShots", "2147483647"},
      {[](auto& t) { t.UpdateFights(19); }, stats + "countFights", "19"},
      {[](auto& t) { t.UpdatePlayerCountHits(230); }, stats + "countHits", "230"},
      {[](auto& t) { t.UpdatePlayerCountKills(55); }, stats + "countKills", "55"},
      {[](auto& t) { t.UpdateCountPlaneses(3); }, stats + "countPlanes", "3"},
      {[](auto& t) { t.UpdateSilver(1210); }, money + "silver", "1210"},
      {[](auto& t) { t.UpdateGold(8); }, money + "gold", "8"},
      {[](auto& t) { t.UpdateSkin("e80e6043"); }, "skinID", "\"e80e6043\""},
      {[](auto& t) { t.UpdatePersonSkin("4d70b2fb"); }, "personSkinID", "\"4d70b2fb\""},
      {[](auto& t) { t.SetSettingScarfOn(); }, "generalSetting/showScarf", "\"true\""},
      {[](auto& t) { t.SetSettingScarfOff(); }, "generalSetting/showScarf", "\"false\""},
      {[](auto& t) { t.SetAchievements("battle", 3, true); }, "achievements/battle/level_3",
       "true"},
      {[](auto& t) { t.UpdateUsername("Ace_Pilot"); }, "username", "\"Ace_Pilot\""},
      {[](auto& t) { t.SetOnlineStatus(2); }, "onlineStatus", "2"},
  };
  for (const auto& c : cases) {
    c.start(*tasks_);
    // Finished row by row, since the rows share one record and both scarf rows write the same
    // path.
    Finish(*tasks_);
    EXPECT_EQ(Record().Child(c.path).JsonText(), c.json) << c.path;
  }
}

TEST_P(WriteTasks, AFailedWriteIsReportedAndLeavesTheOldValue) {
  auto other = Await(queue_, phone_->auth.CreateUserWithEmail("other@example.com", "secret1"));
  ASSERT_TRUE(other && other->ok());
  // Signed in as "other" now: the first player's record is not its to write.
  tasks_->UpdateWins(1000000);
  Finish(*tasks_);
  nlohmann::json report;
  tasks_->Report(report);
  EXPECT_EQ(report["failed"][std::string(gc::kGeneralStatistics) + "/victories"], "denied")
      << report.dump();
  // Record() reads through the phone's connection, so the first player signs in again before its
  // record is checked. No victories were ever stored, so the old value here is an absent one.
  ASSERT_TRUE(Await(queue_, phone_->auth.SignInWithEmail("tasks@example.com", "secret1"))->ok());
  EXPECT_FALSE(Record().HasChild(std::string(gc::kGeneralStatistics) + "/victories"));
}

TEST_P(WriteTasks, ALongSessionsReportKeepsEveryKeysLatestWriteWithinItsBound) {
  auto& t = *tasks_;
  const std::string scarf = "generalSetting/showScarf";
  // One setting switched again and again: only its last write is listed,
  // and nothing the report needs is forgotten.
  for (int i = 0; i < 3 * static_cast<int>(gc::WriteTasks::kListedWrites); ++i) {
    i % 2 ? t.SetSettingScarfOn() : t.SetSettingScarfOff();
    // Waits after every 32nd write, at i = 31, 63 and so on, so no more than 32 are in flight at
    // once.
    if (i % 32 == 31) Finish(t);
  }
  t.SetSettingScarfOn();
  Finish(t);
  nlohmann::json report;
  t.Report(report);
  EXPECT_EQ(report["written"][scarf], "true") << report.dump();
  EXPECT_EQ(report["forgotten"], 0);

  // More keys than the bound: the oldest finished ones give way, counted.
  const int keys = static_cast<int>(gc::WriteTasks::kListedWrites) + 40;
  auto level = [](int n) { return "achievements/battle/level_" + std::to_string(n); };
  for (int n = 0; n < keys; ++n) {
    t.SetAchievements("battle", n, true);
    if (n % 32 == 31) Finish(t);
  }
  t.Report(report);
  // The loop last waited at a multiple of 32 and nothing has pumped the queue since, so the
  // remainder is still unanswered: 296 keys, for instance, would leave 8.
  EXPECT_EQ(report["pending"].size(), keys % 32u) << "a write in flight is never dropped";
  Finish(t);
  t.Report(report);
  // The extra one is the scarf setting from the first half, which is also a key. With the bound on
  // the next line, at least 41 keys must have been forgotten.
  EXPECT_EQ(report["written"].size() + report["forgotten"].get<std::size_t>(), keys + 1u);
  EXPECT_LE(report["written"].size(), gc::WriteTasks::kListedWrites);
  EXPECT_FALSE(report["written"].contains(level(0))) << "the oldest gave way";
  EXPECT_EQ(report["written"][level(keys - 1)], true) << "the latest stands";
  EXPECT_EQ(Record().Child(level(0)).JsonText(), "true") << "forgotten in the report only";
}

TEST_P(WriteTasks, BalancesKeepChangesFromAnotherDeviceAndNeverGoBelowZero) {
  Device tablet(queue_, server_.Url());
  ASSERT_TRUE(Await(queue_, tablet.auth.SignInWithEmail("tasks@example.com", "secret1"))->ok());
  // Shares the owner component and the player with `tasks_` but writes through the tablet's
  // connection.
  gc::WriteTasks tabletTasks(*owner_, tablet.db, uid_);
  // Nothing stored yet counts as 0.
  for (int i = 0; i < 10; ++i) {
    // The argument is a change to the balance. Twenty changes of 10 must add up to 200; a device
    // that stored a sum worked out from a stale balance would lose some of the other's.
    tasks_->UpdateSilver(10);
    tabletTasks.UpdateSilver(10);
  }
  Finish(*tasks_);
  Finish(tabletTasks);
  const std::string silver = std::string(gc::kCurrency) + "/silver";
  EXPECT_EQ(Record().Child(silver).AsInt(), 200);

  // Two purchases of 150 racing from the two devices: one goes through.
  auto a = tasks_->UpdateSilver(-150);
  auto b = tabletTasks.UpdateSilver(-150);
  Finish(*tasks_);
  Finish(tabletTasks);
  // Adding the two booleans counts the successes. Whichever purchase lands first leaves 200 - 150
  // = 50, and the other would need -100, so it is refused.
  ASSERT_EQ(a.Get().ok() + b.Get().ok(), 1);
  EXPECT_EQ((a.Get().ok() ? b : a).Get().error().kind, "aborted");
  EXPECT_EQ(Record().Child(silver).AsInt(), 50);
  // Spending from an absent balance is refused too.
  auto gold = tasks_->UpdateGold(-1);
  Finish(*tasks_);
  EXPECT_EQ(gold.Get().error().kind, "aborted");
  // The refusal must not create the balance either, not even as 0.
  EXPECT_FALSE(Record().HasChild(std::string(gc::kCurrency) + "/gold"));
}

TEST_P(WriteTasks, AConversionChangesBothBalancesOrNeitherAndSaysWhyNot) {
  using gc::ConversionRefusal;
  struct Case {
    const char* what;
    const char* currency;  // stored before, JSON; "" for none
    int gold;
    ConversionRefusal why;
    const char* after;
  };
  // One gold buys 120 silver: 3 gold make 360, so 100 becomes 460. In the range case 10 gold would
  // add 1200 to 2147483000, passing 2147483647. Converting zero gold is refused with the same
  // reason as having too little.
  const Case cases[] = {
      {"3 of 10 gold", R"({"gold":10,"silver":100})", 3, ConversionRefusal::None,
       R"({"gold":7,"silver":460})"},
      {"all of it", R"({"gold":2})", 2, ConversionRefusal::None, R"({"gold":0,"silver":240})"},
      {"more than there is", R"({"gold":2,"silver":5})", 3, ConversionRefusal::TooLittleGold,
       R"({"gold":2,"silver":5})"},
      {"nothing", R"({"gold":2,"silver":5})", 0, ConversionRefusal::TooLittleGold,
       R"({"gold":2,"silver":5})"},
      {"silver past its range", R"({"gold":10,"silver":2147483000})", 10,
       ConversionRefusal::TooMuchSilver, R"({"gold":10,"silver":2147483000})"},
      {"no balance", "", 1, ConversionRefusal::NoBalance, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = gc::UserPath(uid_, gc::kCurrency);
    // Replaces or removes the whole currency node, so no balance from the row before leaks into
    // this one.
    auto reset = *c.currency ? phone_->db.Set(path, platform::cloud::Value::Json(c.currency))
                             : phone_->db.Remove(path);
    ASSERT_TRUE(Await(queue_, reset)->ok());
    // Shared because the conversion is still running when the call returns; the reason is read
    // only after Finish.
    auto why = std::make_shared<ConversionRefusal>();
    auto stored = gc::ConvertGoldToSilver(*tasks_, c.gold, why);
    Finish(*tasks_);
    EXPECT_EQ(stored.Get().ok(), c.why == ConversionRefusal::None);
    EXPECT_EQ(*why, c.why);
    EXPECT_EQ(Record().Child(gc::kCurrency).JsonText(), c.after);
  }
  // Depends on the order of the rows: the last one must be a refusal for both paths to be listed
  // as failed.
  nlohmann::json report;
  tasks_->Report(report);
  // The last conversion gave up: the report says so for both balances.
  EXPECT_EQ(report["failed"][std::string(gc::kCurrency) + "/gold"], "aborted") << report.dump();
  EXPECT_EQ(report["failed"][std::string(gc::kCurrency) + "/silver"], "aborted") << report.dump();
}

// Every test above runs once per name, which reaches TestBackend through GetParam().
INSTANTIATE_TEST_SUITE_P(Backends, WriteTasks, ::testing::Values("sqlite", "postgres"));

}  // namespace
}  // namespace skyduel::test

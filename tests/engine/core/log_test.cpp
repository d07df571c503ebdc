// Each engine keeps its own log: two in one process count their own errors.

#include "engine/core/log.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "tests/engine/support/engine_fixture.h"

#include <thread>

namespace {

using enginetest::EngineFixture;

class Complainer final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "Complainer";
  std::string_view TypeName() const override { return kTypeName; }
  void Update() override { engine::log::Error("{} is unhappy", gameObject().name()); }
};

const char* kScene = R"({"objects": [{"name": "C", "components": [{"type": "Complainer"}]}]})";

TEST(Log, EachEngineCountsTheErrorsOfItsOwnFrames) {
  EngineFixture a({kScene}), b({kScene});
  for (auto* f : {&a, &b}) {
    f->Register<Complainer>();
    f->Start();
  }
  int before = engine::Log::Process().errorCount();
  a.Frames(3);
  b.Frames(1);
  EXPECT_EQ(a.engine().log().errorCount(), 3);
  EXPECT_EQ(b.engine().log().errorCount(), 1);
  EXPECT_EQ(engine::Log::Process().errorCount(), before);
}

TEST(Log, LinesGoToTheLatestEngineOutsideFramesAndToTheProcessElsewhere) {
  int before = engine::Log::Process().errorCount();
  {
    EngineFixture a({kScene});
    engine::log::Error("outside any frame");
    EXPECT_EQ(a.engine().log().errorCount(), 1);
    std::thread([] { engine::log::Error("from a thread no engine runs on"); }).join();
    EXPECT_EQ(a.engine().log().errorCount(), 1);
    EXPECT_EQ(engine::Log::Process().errorCount(), before + 1);
  }
  engine::log::Error("after the engine went");
  EXPECT_EQ(engine::Log::Process().errorCount(), before + 2);
}

TEST(Log, TheLevelHoldsBackLinesButNotTheErrorCount) {
  std::vector<std::string> lines;
  engine::Log log(engine::log::Level::Error,
                  [&](engine::log::Level, std::string_view m) { lines.emplace_back(m); });
  log.Info("quiet {}", 1);
  log.Warn("quiet {}", 2);
  log.Error("loud {}", 3);
  log.SetLevel(engine::log::Level::Debug);
  log.Debug("now {}", 4);
  EXPECT_EQ(lines, (std::vector<std::string>{"loud 3", "now 4"}));
  EXPECT_EQ(log.errorCount(), 1);
}

}  // namespace

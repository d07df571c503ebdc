// Each engine keeps its own log: two in one process count their own errors.

#include "engine/core/log.h"

#include <nlohmann/json.hpp>

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log_line.h"
#include "tests/engine/support/engine_fixture.h"

#include <thread>

namespace {

using enginetest::EngineFixture;

// Checks which log a line ends up in: that of the engine whose frame is running, that of a live
// engine outside frames, or the process's own. A component that logs one error per update makes an
// engine's error count equal to the frames it has run, so two engines stepped differently can be
// told apart. The process log outlives the single tests, so its count is compared with a value
// read beforehand and not with zero. The last two tests need no engine and drive a log object and
// the line formatter directly.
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
  // Both engines are alive here and b started last, so lines sent simply to the latest engine
  // would give b all 4 errors instead of 3 and 1.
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
    // The join makes sure the line is logged before the counts are read. The engine's count stays
    // at 1 although the engine is still alive.
    std::thread([] { engine::log::Error("from a thread no engine runs on"); }).join();
    EXPECT_EQ(a.engine().log().errorCount(), 1);
    EXPECT_EQ(engine::Log::Process().errorCount(), before + 1);
  }
  // The fixture died with the block above, so this is the second line to reach the process log.
  engine::log::Error("after the engine went");
  EXPECT_EQ(engine::Log::Process().errorCount(), before + 2);
}

TEST(Log, TheLevelHoldsBackLinesButNotTheErrorCount) {
  std::vector<std::string> lines;
  engine::Log log(engine::log::Level::Error,
                  [&](engine::log::Level, std::string_view m) { lines.emplace_back(m); });
  log.Info("quiet {}", 1);
  log.Warn("quiet {}", 2);
  // At level Error this is the only one of the three calls that reaches the sink, and the only one
  // in the test that counts as an error.
  log.Error("loud {}", 3);
  log.SetLevel(engine::log::Level::Debug);
  log.Debug("now {}", 4);
  EXPECT_EQ(lines, (std::vector<std::string>{"loud 3", "now 4"}));
  EXPECT_EQ(log.errorCount(), 1);
}

TEST(Log, EveryProgramWritesOneLineFormatAsTextOrJson) {
  using engine::log::Format;
  using engine::log::Level;
  // 2026-12-25 11:05:42.123 UTC
  const auto at = std::chrono::system_clock::time_point(std::chrono::milliseconds(1798196742123));
  struct Case {
    Level level;
    std::string message;
    std::string text;
  };
  const std::vector<Case> cases = {
      {Level::Debug, "d", "2026-12-25T11:05:42.123Z debug skyduel-relay: d\n"},
      {Level::Info, "scene 3 loaded",
       "2026-12-25T11:05:42.123Z info skyduel-relay: scene 3 loaded\n"},
      {Level::Warn, "Ошибка \"x\"", "2026-12-25T11:05:42.123Z warn skyduel-relay: Ошибка \"x\"\n"},
      {Level::Error, "a\nb", "2026-12-25T11:05:42.123Z error skyduel-relay: a\nb\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine::log::FormatLine(c.level, "skyduel-relay", c.message, at, Format::Text),
              c.text);
    const std::string line =
        engine::log::FormatLine(c.level, "skyduel-relay", c.message, at, Format::Json);
    ASSERT_EQ(line.back(), '\n');
    // The message "a\nb" is the case that matters: text output keeps its line break, while JSON
    // has to escape it, leaving the closing newline as the only one.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line: " << line;
    const auto json = nlohmann::json::parse(line);
    EXPECT_EQ(json, (nlohmann::json{{"time", "2026-12-25T11:05:42.123Z"},
                                    {"level", engine::log::LevelName(c.level)},
                                    {"program", "skyduel-relay"},
                                    {"message", c.message}}));
  }
  // A message that is not UTF-8 still makes a JSON line.
  const std::string broken =
      engine::log::FormatLine(Level::Warn, "skyduel", "bad \xC3\x28 bytes", at, Format::Json);
  // With exceptions turned off, a failed parse gives a discarded value, which is not an object.
  // The byte C3 opens a two-byte sequence that 28 cannot continue.
  EXPECT_TRUE(nlohmann::json::parse(broken, nullptr, false).is_object()) << broken;
}

}  // namespace

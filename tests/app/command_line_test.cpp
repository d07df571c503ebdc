// The shared command-line conventions: the log-level names and the number
// checks, each refusal one line that names the switch and the value.

#include "app/command_line/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace cl = skyduel::command_line;

// Parses `args` after the program name; the exit code Parse gives (-1: go on).
int ParseWith(CLI::App& app, std::vector<std::string> args) {
  // The name goes in before any pointer is taken, because inserting moves the strings. args is
  // this function's own copy and owns the characters argv points to until Parse returns.
  args.insert(args.begin(), "program");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return cl::Parse(app, static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, LogLevelsAreTheSharedNamesAndNothingElse) {
  // Walks the shared list itself, so a name added there is tried here without a change to the
  // test.
  for (const char* name : cl::kLogLevels) {
    CLI::App app;
    std::string level;
    cl::AddLogLevel(app, level);
    EXPECT_EQ(ParseWith(app, {"--log-level", name}), -1) << name;
    EXPECT_EQ(level, name);
  }
  // An unknown word, a wrong capital, an empty value and a level name spdlog knows but the list
  // leaves out are refused alike.
  for (const char* bad : {"bogus", "Info", "", "critical"}) {
    CLI::App app;
    cl::Configure(app, "program");
    std::string level;
    cl::AddLogLevel(app, level);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ParseWith(app, {"--log-level", bad}), 2) << bad;
    std::string said = testing::internal::GetCapturedStderr();
    // The first newline must also be the last character, so a second line or an unfinished one
    // fails.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    EXPECT_NE(said.find("program: --log-level"), std::string::npos) << said;
  }
}

TEST(CommandLine, NumbersAreCheckedBeforeTheyAreConverted) {
  struct Case {
    const char* value;
    bool accepted;
    unsigned long long whole;  // what a whole-number switch holds then
  };
  // Digits are read as decimal: "010" gives 10, not octal 8. Eighteen digits pass and nineteen are
  // refused, even though this nineteen-digit number would fit the type. Signs, hex, exponents and
  // fractions are refused as well.
  for (Case c :
       {Case{"0", true, 0}, Case{"7", true, 7}, Case{"010", true, 10}, Case{"000", true, 0},
        Case{"123456789012345678", true, 123456789012345678ull}, Case{"-5", false, 0},
        Case{"+5", false, 0}, Case{"0x10", false, 0}, Case{"1e3", false, 0}, Case{"1.5", false, 0},
        Case{"", false, 0}, Case{"1234567890123456789", false, 0}, Case{"abc", false, 0}}) {
    CLI::App app;
    // No case expects 99, so an accepted switch that left the variable untouched would show.
    unsigned long long whole = 99;
    app.add_option("--n", whole)->transform(cl::WholeNumber());
    testing::internal::CaptureStderr();
    EXPECT_EQ(ParseWith(app, {"--n", c.value}), c.accepted ? -1 : 2) << c.value;
    // Ends the capture begun above; GoogleTest allows one stderr capture at a time, so the next
    // round could not start its own.
    testing::internal::GetCapturedStderr();
    if (c.accepted) {
      EXPECT_EQ(whole, c.whole) << c.value;
    }
  }
  struct Positive {
    const char* value;
    bool accepted;
  };
  // "inf" and "nan" are text that number parsers commonly accept, and "1e400" is beyond a double,
  // so these check more than the sign. Zero counts as not positive.
  for (Positive c : {Positive{"0.5", true}, Positive{"30", true}, Positive{"0", false},
                     Positive{"-1", false}, Positive{"abc", false}, Positive{"inf", false},
                     Positive{"nan", false}, Positive{"1e400", false}, Positive{"2s", false}}) {
    CLI::App app;
    cl::Configure(app, "program");
    double seconds = 0;
    app.add_option("--seconds", seconds)->check(cl::PositiveNumber());
    testing::internal::CaptureStderr();
    EXPECT_EQ(ParseWith(app, {"--seconds", c.value}), c.accepted ? -1 : 2) << c.value;
    std::string said = testing::internal::GetCapturedStderr();
    if (!c.accepted) {
      EXPECT_LT(said.size(), 200u) << "a short line, not the range of a double: " << said;
      // The value must stand in quotes, which keeps even an odd one visible in the message.
      EXPECT_NE(said.find(std::string("\"") + c.value + "\""), std::string::npos) << said;
    }
  }
}

TEST(CommandLine, WholeNumbersInARangeRefuseBothSides) {
  // Both ends belong to the range: 320 and 7680 pass, one less and one more fail. "0320" is again
  // decimal 320.
  for (auto [value, accepted] :
       {std::pair{"320", true}, std::pair{"7680", true}, std::pair{"319", false},
        std::pair{"7681", false}, std::pair{"0320", true}}) {
    CLI::App app;
    int width = 0;
    app.add_option("--width", width)->transform(cl::WholeNumberIn(320, 7680));
    testing::internal::CaptureStderr();
    EXPECT_EQ(ParseWith(app, {"--width", value}), accepted ? -1 : 2) << value;
    testing::internal::GetCapturedStderr();
  }
}

TEST(CommandLine, HelpAndVersionStopWithoutAnError) {
  for (const char* flag : {"--help", "--version"}) {
    CLI::App app;
    cl::Configure(app, "program", "1.2.3");
    testing::internal::CaptureStdout();
    // 0 tells the caller to exit with success, unlike -1, which means go on, and 2, which marks a
    // refusal.
    EXPECT_EQ(ParseWith(app, {flag}), 0) << flag;
    std::string said = testing::internal::GetCapturedStdout();
    // The help text is free to change, so only the version line is compared exactly.
    if (std::string(flag) == "--version") {
      EXPECT_EQ(said, "program 1.2.3\n");
    }
  }
}

}  // namespace

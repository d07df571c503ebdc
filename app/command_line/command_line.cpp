/*
 * Puts the command-line behaviour shared by the programs on top of CLI11: one-line errors, a
 * version flag, the log level switch and number checks. A program calls Configure, adds its
 * options, then calls Parse, which turns CLI11's exceptions into exit codes. The number checks
 * rest on two private readers, one for plain digits and one for floating point.
 */
#include "app/command_line/command_line.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace skyduel::command_line {
namespace {

// Decimal digits only, with the leading zeros taken off so that the
// conversion behind (which reads a leading 0 as octal) sees the number meant.
bool TidyWholeNumber(std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  // The size() - 1 bound keeps one digit when all are zeros: "007" becomes "7" and "000" becomes
  // "0".
  text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
  // Any 18 digits fit a long long, so std::stoll in WholeNumberIn cannot overflow.
  return text.size() <= 18;
}

bool ReadNumber(const std::string& text, double& out) {
  // strtod sets errno on overflow but does not clear it after a success.
  errno = 0;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  // The whole text must be used up, so "1.5x" fails. The isfinite test refuses "inf" and "nan",
  // which strtod reads as numbers.
  return !text.empty() && *end == '\0' && errno != ERANGE && std::isfinite(out);
}

}  // namespace

void Configure(CLI::App& app, const std::string& program, const std::string& version) {
  // Captures program by copy, since the message is built during parsing, after Configure has
  // returned.
  app.failure_message([program](const CLI::App*, const CLI::Error& e) {
    std::string what = e.what();
    for (char& c : what)
      if (c == '\n') c = ' ';
    while (!what.empty() && what.back() == ' ') what.pop_back();
    return program + ": " + what + " (--help lists the switches)\n";
  });
  if (!version.empty()) app.set_version_flag("--version", program + " " + version);
}

CLI::Option* AddLogLevel(CLI::App& app, std::string& level) {
  std::string names;
  for (const char* name : kLogLevels) names += std::string(names.empty() ? "" : ", ") + name;
  return app.add_option("--log-level", level, names)
      ->check(CLI::Validator(
          [names](std::string& value) {
            for (const char* name : kLogLevels)
              if (value == name) return std::string();
            return "\"" + value + "\" is not one of " + names;
          },
          "LEVEL"));
}

int Parse(CLI::App& app, int argc, char** argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help, version or error text; CLI11's various error codes all become 2.
    int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  return -1;
}

CLI::Validator PositiveNumber() {
  return CLI::Validator(
      [](std::string& value) {
        double x = 0;
        if (!ReadNumber(value, x) || x <= 0) return "\"" + value + "\" is not a positive number";
        return std::string();
      },
      "NUMBER>0");
}

CLI::Validator NumberIn(double min, double max) {
  return CLI::Validator(
      [min, max](std::string& value) {
        double x = 0;
        if (!ReadNumber(value, x) || x < min || x > max)
          return fmt::format("\"{}\" is not a number from {} to {}", value, min, max);
        return std::string();
      },
      fmt::format("{}..{}", min, max));
}

CLI::Validator WholeNumber() {
  return CLI::Validator(
      [](std::string& value) {
        if (!TidyWholeNumber(value)) return "\"" + value + "\" is not a whole number of 0 or more";
        return std::string();
      },
      "N>=0");
}

CLI::Validator WholeNumberIn(long long min, long long max) {
  return CLI::Validator(
      [min, max](std::string& value) {
        // Kept for the message, as tidying changes value: "0300" is refused as "0300", not "300".
        std::string original = value;
        if (!TidyWholeNumber(value) || std::stoll(value) < min || std::stoll(value) > max)
          return fmt::format("\"{}\" is not a whole number from {} to {}", original, min, max);
        return std::string();
      },
      fmt::format("{}..{}", min, max));
}

}  // namespace skyduel::command_line

#pragma once
// What every program of the build does the same way on its command line: a
// bad switch or value is one line on standard error naming it, `--version`
// prints the build's version, and `--log-level` takes the same names.

#include <CLI/CLI.hpp>

#include <array>
#include <string>

namespace skyduel::command_line {

// The log levels every program accepts, from the most talkative.
inline constexpr std::array<const char*, 6> kLogLevels{"trace", "debug", "info",
                                                       "warn",  "error", "off"};

// Gives `app` the one-line error report (prefixed with `program`) and, when
// `version` is not empty, a `--version` flag printing "`program` `version`".
void Configure(CLI::App& app, const std::string& program, const std::string& version = {});

// `--log-level` into `level`, one of kLogLevels.
CLI::Option* AddLogLevel(CLI::App& app, std::string& level);

// Parses the command line: -1 to go on, else the exit code to stop with
// (0 after --help or --version, 2 after a bad switch or value).
int Parse(CLI::App& app, int argc, char** argv);

// Checks with short messages that name the value they refuse.
CLI::Validator PositiveNumber();
CLI::Validator NumberIn(double min, double max);
// Decimal digits only (no sign, no octal or hex), at most 18 of them. They
// take leading zeros off, which the conversion would read as octal: give
// them with transform(), not check().
CLI::Validator WholeNumber();
CLI::Validator WholeNumberIn(long long min, long long max);  // 0 <= min

}  // namespace skyduel::command_line

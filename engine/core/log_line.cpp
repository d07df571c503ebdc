/*
 * Builds one complete log line, as text or JSON, from values the caller passes in. The program
 * name and format sit in one process-wide record behind a mutex: SetOutput writes them, and
 * ProcessLine reads them under the same lock and hands them to FormatLine, which takes no lock
 * itself.
 */
#include "engine/core/log_line.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>

namespace engine::log {
namespace {

struct Output {
  std::mutex mutex;
  std::string program = "skyduel";
  Format format = Format::Text;
};

Output& ProcessOutput() {
  // Constructed on first use, so a line can be written even during static initialization; the
  // language makes that first call thread-safe.
  static Output output;
  return output;
}

std::string UtcTime(std::chrono::system_clock::time_point at) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  // The remainder is padded to three digits: 1500042 ms gives 00:25:00 and ".042".
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03}Z", utc, ms % 1000);
}

}  // namespace

bool ParseFormat(std::string_view name, Format& out) {
  if (name == "text")
    out = Format::Text;
  else if (name == "json")
    out = Format::Json;
  else
    return false;
  return true;
}

std::string_view LevelName(Level level) {
  switch (level) {
    case Level::Debug:
      return "debug";
    case Level::Info:
      return "info";
    case Level::Warn:
      return "warn";
    case Level::Error:
    // Off has no name of its own and reads as "error".
    case Level::Off:
      break;
  }
  return "error";
}

std::string FormatLine(Level level, std::string_view program, std::string_view message,
                       std::chrono::system_clock::time_point at, Format format) {
  if (format == Format::Text)
    return fmt::format("{} {} {}: {}\n", UtcTime(at), LevelName(level), program, message);
  nlohmann::ordered_json line;
  line["time"] = UtcTime(at);
  line["level"] = LevelName(level);
  line["program"] = program;
  line["message"] = message;
  // Indent -1 keeps the object on one line. The default error handler would throw on broken UTF-8.
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

void SetOutput(std::string program, Format format) {
  Output& output = ProcessOutput();
  std::lock_guard lock(output.mutex);
  output.program = std::move(program);
  output.format = format;
}

std::string ProcessLine(Level level, std::string_view message,
                        std::chrono::system_clock::time_point at) {
  Output& output = ProcessOutput();
  std::lock_guard lock(output.mutex);
  return FormatLine(level, output.program, message, at, output.format);
}

}  // namespace engine::log

#include "engine/core/log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <atomic>

namespace engine::log {
namespace {

std::atomic<int> errorCount{0};

spdlog::logger& Logger() {
  // Logs go to stderr so that stdout stays clean for --report and --trace.
  static std::shared_ptr<spdlog::logger> logger = [] {
    auto l = spdlog::stderr_color_mt("skyduel");
    l->set_pattern("%H:%M:%S.%e %^%l%$ %v");
    l->set_level(spdlog::level::info);
    return l;
  }();
  return *logger;
}

spdlog::level::level_enum ToSpd(Level level) {
  switch (level) {
    case Level::Debug:
      return spdlog::level::debug;
    case Level::Info:
      return spdlog::level::info;
    case Level::Warn:
      return spdlog::level::warn;
    case Level::Error:
      return spdlog::level::err;
    case Level::Off:
      return spdlog::level::off;
  }
  return spdlog::level::info;
}

}  // namespace

void Write(Level level, std::string_view message) {
  if (level == Level::Error) errorCount.fetch_add(1, std::memory_order_relaxed);
  Logger().log(ToSpd(level), "{}", message);
}

void SetLevel(Level minimum) {
  Logger().set_level(ToSpd(minimum));
}

bool ParseLevel(std::string_view name, Level& out) {
  if (name == "trace" || name == "debug")
    out = Level::Debug;
  else if (name == "info")
    out = Level::Info;
  else if (name == "warn")
    out = Level::Warn;
  else if (name == "error")
    out = Level::Error;
  else if (name == "off")
    out = Level::Off;
  else
    return false;
  return true;
}

int ErrorCount() {
  return errorCount.load(std::memory_order_relaxed);
}

}  // namespace engine::log

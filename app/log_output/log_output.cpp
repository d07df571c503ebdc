/*
 * Makes spdlog's messages come out on standard error in the engine's line format. Configure gives
 * the engine's log the program name and format; RouteSpdlog then installs a default logger whose
 * formatter passes each message through engine::log::ProcessLine.
 */
#include "app/log_output/log_output.h"

#include <spdlog/formatter.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <memory>

namespace skyduel::log_output {
namespace {

engine::log::Level LevelOf(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace:
    case spdlog::level::debug:
      return engine::log::Level::Debug;
    case spdlog::level::info:
      return engine::log::Level::Info;
    case spdlog::level::warn:
      return engine::log::Level::Warn;
    // Critical has no level of its own in this mapping and is logged as Error.
    default:
      return engine::log::Level::Error;
  }
}

class LineFormatter final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    const std::string line = engine::log::ProcessLine(
        LevelOf(msg.level), std::string_view(msg.payload.data(), msg.payload.size()), msg.time);
    dest.append(line.data(), line.data() + line.size());
  }
  // spdlog clones a formatter to give further sinks their own; this one has no state, so a new
  // object is a full copy.
  std::unique_ptr<spdlog::formatter> clone() const override {
    return std::make_unique<LineFormatter>();
  }
};

}  // namespace

CLI::Option* AddLogFormat(CLI::App& app, std::string& format) {
  return app.add_option("--log-format", format, "text, or json for one JSON object a line")
      ->check(CLI::IsMember({"text", "json"}));
}

void Configure(const std::string& program, const std::string& format) {
  engine::log::Format f = engine::log::Format::Text;
  // The result is not checked: AddLogFormat accepts only the two names, and f already starts as
  // Text.
  engine::log::ParseFormat(format, f);
  engine::log::SetOutput(program, f);
}

void RouteSpdlog(const std::string& level) {
  auto logger = std::make_shared<spdlog::logger>("skyduel",
                                                 std::make_shared<spdlog::sinks::stderr_sink_mt>());
  logger->set_formatter(std::make_unique<LineFormatter>());
  logger->set_level(spdlog::level::from_str(level));
  spdlog::set_default_logger(std::move(logger));
}

}  // namespace skyduel::log_output

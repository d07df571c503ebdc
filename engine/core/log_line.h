#pragma once
// The one line format of every program of the build (the game, the two
// servers, the tools), on standard error:
//   2026-12-25T11:05:42.123Z warn skyduel-relay: dropping client 7 (10.0.0.5:5000): flood
// or, for log collectors, one JSON object a line:
//   {"time":"2026-12-25T11:05:42.123Z","level":"warn","program":"skyduel-relay","message":"..."}
// Times are UTC to the millisecond; the levels are the names --log-level
// takes. The engine's log writes these lines, and the servers' spdlog
// writes them through app/log_output.

#include <chrono>
#include <string>
#include <string_view>

#include "engine/core/log.h"

namespace engine::log {

enum class Format { Text, Json };
// "text" or "json"; false on anything else.
bool ParseFormat(std::string_view name, Format& out);
// "debug", "info", "warn" or "error".
std::string_view LevelName(Level level);

// One line, with its newline. A message that is not UTF-8 has the broken
// bytes replaced in the JSON format.
std::string FormatLine(Level level, std::string_view program, std::string_view message,
                       std::chrono::system_clock::time_point at, Format format);

// How this process writes its lines: its program's name and the format.
// Set once at start, before other threads log; "skyduel" and text until then.
void SetOutput(std::string program, Format format);
// A line as this process writes it.
std::string ProcessLine(Level level, std::string_view message,
                        std::chrono::system_clock::time_point at);

}  // namespace engine::log

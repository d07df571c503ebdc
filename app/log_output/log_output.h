#pragma once
// Where every program of the build logs: standard error, in the one line
// format of engine/core/log_line.h, whether a line comes from the engine's
// log or from spdlog (the servers' code, and the services the game starts
// inside itself).

#include <CLI/CLI.hpp>
#include <string>

#include "engine/core/log_line.h"

namespace skyduel::log_output {

// `--log-format` into `format`: "text" (the default) or "json".
CLI::Option* AddLogFormat(CLI::App& app, std::string& format);

// Names the process's lines after `program` in `format` (a name
// AddLogFormat took); call it first thing, before threads log.
void Configure(const std::string& program, const std::string& format);
// Makes spdlog's default logger write those lines, at `level` (a
// --log-level name).
void RouteSpdlog(const std::string& level);

}  // namespace skyduel::log_output

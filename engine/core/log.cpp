#include "engine/core/log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <vector>

#include "engine/core/log_line.h"

namespace engine {
namespace {

thread_local Log* scoped = nullptr;
thread_local std::vector<Log*> residents;

// On standard error, so that standard output keeps only the game's JSON lines.
void WriteToStderr(log::Level level, std::string_view message) {
  const std::string line = log::ProcessLine(level, message, std::chrono::system_clock::now());
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

bool log::ParseLevel(std::string_view name, Level& out) {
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

Log::Log(log::Level minimum, Sink sink) : level_(minimum), sink_(std::move(sink)) {}

void Log::Write(log::Level level, std::string_view message) {
  if (level == log::Level::Error) errors_.fetch_add(1, std::memory_order_relaxed);
  if (level < level_.load(std::memory_order_relaxed)) return;
  if (sink_)
    sink_(level, message);
  else
    WriteToStderr(level, message);
}

Log::Scope::Scope(Log& log) : previous_(std::exchange(scoped, &log)) {}

Log::Scope::~Scope() {
  scoped = previous_;
}

Log& Log::Process() {
  static Log process;
  return process;
}

Log& Log::Current() {
  if (scoped) return *scoped;
  if (!residents.empty()) return *residents.back();
  return Process();
}

Log::Resident::Resident(Log& log) : log_(log), home_(&residents) {
  residents.push_back(&log);
}

// Engines need not go in the order they came, nor on the thread they were
// made on (an engine is used by one thread at a time).
Log::Resident::~Resident() {
  auto& list = *home_;
  if (auto it = std::find(list.rbegin(), list.rend(), &log_); it != list.rend())
    list.erase(std::next(it).base());
}

}  // namespace engine

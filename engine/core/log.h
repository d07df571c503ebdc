#pragma once
// The engine's log. Lines at error level are counted: the headless report
// lists them so tests can fail a run that logged an error.

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace engine::log {

// Off only as a minimum: nothing is written.
enum class Level { Debug, Info, Warn, Error, Off };

void Write(Level level, std::string_view message);
void SetLevel(Level minimum);
// Parses "trace" (the same as "debug"), "debug", "info", "warn", "error" or
// "off"; false on anything else.
bool ParseLevel(std::string_view name, Level& out);
int ErrorCount();

template <class... Args>
void Debug(fmt::format_string<Args...> f, Args&&... args) {
  Write(Level::Debug, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void Info(fmt::format_string<Args...> f, Args&&... args) {
  Write(Level::Info, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void Warn(fmt::format_string<Args...> f, Args&&... args) {
  Write(Level::Warn, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void Error(fmt::format_string<Args...> f, Args&&... args) {
  Write(Level::Error, fmt::format(f, std::forward<Args>(args)...));
}

}  // namespace engine::log

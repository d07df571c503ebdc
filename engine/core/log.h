#pragma once
// Logs. Each Engine has its own `Log` (its level and its count of error
// lines, which the headless report lists so tests can fail a run that
// logged an error); two engines in one process keep theirs apart.
//
// Code logs with the free functions, `log::Error("cannot open {}", path)`:
// they write to the log of the engine that runs on this thread (the one
// inside whose frame, hook or service call the line is written, else the
// one made last on this thread and still alive), and to the process's own
// log on threads no engine runs on. `engine().log()` names one explicitly.

#include <fmt/format.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

namespace log {
// Off only as a minimum: nothing is written.
enum class Level { Debug, Info, Warn, Error, Off };
// Parses "trace" (the same as "debug"), "debug", "info", "warn", "error" or
// "off"; false on anything else.
bool ParseLevel(std::string_view name, Level& out);
}  // namespace log

class Log {
 public:
  // Where a line goes once it passes the level; standard error by default.
  using Sink = std::function<void(log::Level, std::string_view)>;
  explicit Log(log::Level minimum = log::Level::Info, Sink sink = {});
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  void Write(log::Level level, std::string_view message);
  void SetLevel(log::Level minimum) { level_ = minimum; }
  log::Level level() const { return level_.load(); }
  // Error lines written so far, whatever the level lets through.
  int errorCount() const { return errors_.load(std::memory_order_relaxed); }

  template <class... Args>
  void Debug(fmt::format_string<Args...> f, Args&&... args) {
    Format(log::Level::Debug, f, std::forward<Args>(args)...);
  }
  template <class... Args>
  void Info(fmt::format_string<Args...> f, Args&&... args) {
    Format(log::Level::Info, f, std::forward<Args>(args)...);
  }
  template <class... Args>
  void Warn(fmt::format_string<Args...> f, Args&&... args) {
    Format(log::Level::Warn, f, std::forward<Args>(args)...);
  }
  template <class... Args>
  void Error(fmt::format_string<Args...> f, Args&&... args) {
    Format(log::Level::Error, f, std::forward<Args>(args)...);
  }

  // Makes a log the current one of this thread while it lives; scopes nest.
  class Scope {
   public:
    explicit Scope(Log& log);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Log* previous_;
  };
  // The current log of this thread, else the process's own.
  static Log& Current();
  static Log& Process();

  // While it lives, the log is its thread's current one whenever no scope
  // is open, until a later resident comes (an engine holds one for its life).
  class Resident {
   public:
    explicit Resident(Log& log);
    ~Resident();
    Resident(const Resident&) = delete;
    Resident& operator=(const Resident&) = delete;

   private:
    Log& log_;
    std::vector<Log*>* home_;  // the residents of the thread it was made on
  };

 private:
  // Lines below the level are neither formatted nor written; errors count.
  template <class... Args>
  void Format(log::Level level, fmt::format_string<Args...> f, Args&&... args) {
    if (level < level_.load(std::memory_order_relaxed) && level != log::Level::Error) return;
    Write(level, fmt::format(f, std::forward<Args>(args)...));
  }

  std::atomic<log::Level> level_;
  std::atomic<int> errors_{0};
  Sink sink_;
};

namespace log {

inline void Write(Level level, std::string_view message) {
  Log::Current().Write(level, message);
}
inline void SetLevel(Level minimum) {
  Log::Current().SetLevel(minimum);
}
inline int ErrorCount() {
  return Log::Current().errorCount();
}

template <class... Args>
void Debug(fmt::format_string<Args...> f, Args&&... args) {
  Log::Current().Debug(f, std::forward<Args>(args)...);
}
template <class... Args>
void Info(fmt::format_string<Args...> f, Args&&... args) {
  Log::Current().Info(f, std::forward<Args>(args)...);
}
template <class... Args>
void Warn(fmt::format_string<Args...> f, Args&&... args) {
  Log::Current().Warn(f, std::forward<Args>(args)...);
}
template <class... Args>
void Error(fmt::format_string<Args...> f, Args&&... args) {
  Log::Current().Error(f, std::forward<Args>(args)...);
}

}  // namespace log
}  // namespace engine

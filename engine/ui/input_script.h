#pragma once
// Timed input for headless runs, one action a line:
//   <seconds> press|release|click <ObjectName>
//   <seconds> type <ObjectName> <text>
//   <seconds> key <KeyName>
// Blank lines and lines starting with '#' are skipped. Actions run at the
// input stage of the first frame whose time has reached theirs.

#include <string>
#include <vector>

namespace engine {

class Engine;

struct InputAction {
  enum class Kind { Press, Release, Click, Type, Key };
  double at = 0;
  Kind kind = Kind::Click;
  std::string target;  // object or key name
  std::string text;    // for Type
  int line = 0;
};

class InputScript {
 public:
  // Parses the whole script; false with `error` naming the first bad line.
  bool Parse(const std::string& text, std::string& error);
  bool Load(const std::string& path, std::string& error);
  // Runs the actions that are due; keys tapped last frame are let go.
  void Apply(Engine& engine, double now);
  bool finished() const { return next_ >= actions_.size() && keysToRelease_.empty(); }
  const std::vector<InputAction>& actions() const { return actions_; }

 private:
  std::vector<InputAction> actions_;
  size_t next_ = 0;
  std::vector<std::string> keysToRelease_;
};

}  // namespace engine

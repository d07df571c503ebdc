/*
 * Parses timed lines into a list sorted by time, then plays it forward with a cursor as the clock
 * passes each action. Control actions reach the Ui by object name, while key actions go to the raw
 * input and stay held until the next Apply. Errors are built from the inside out: Parse names the
 * line, and Load puts the path in front.
 */
#include "engine/ui/input_script.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/input.h"
#include "engine/ui/ui.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace engine {

bool InputScript::Load(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) return error = "input script " + path + ": cannot open", false;
  std::stringstream ss;
  ss << in.rdbuf();
  if (!Parse(ss.str(), error)) return error = "input script " + path + ": " + error, false;
  return true;
}

bool InputScript::Parse(const std::string& text, std::string& error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream words(line);
    std::string seconds, verb, target;
    words >> seconds >> verb >> target;
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(number) + " \"" + line + "\": " + why;
      return false;
    };
    InputAction a;
    a.line = number;
    char* end = nullptr;
    a.at = std::strtod(seconds.c_str(), &end);
    // The number must use up the whole word, so "1.5s" fails on the left-over s, and negative,
    // infinite or NaN times fail too.
    if (seconds.empty() || *end != '\0' || !std::isfinite(a.at) || a.at < 0)
      return fail("expected seconds first");
    if (verb == "press")
      a.kind = InputAction::Kind::Press;
    else if (verb == "release")
      a.kind = InputAction::Kind::Release;
    else if (verb == "click")
      a.kind = InputAction::Kind::Click;
    else if (verb == "type")
      a.kind = InputAction::Kind::Type;
    else if (verb == "key")
      a.kind = InputAction::Kind::Key;
    else
      return fail("unknown action \"" + verb + "\" (press, release, click, type, key)");
    if (target.empty()) return fail("missing the object or key name");
    a.target = target;
    std::string rest;
    std::getline(words, rest);
    size_t start = rest.find_first_not_of(" \t");
    // Only the blanks after the name are dropped; spaces inside or after the typed text stay.
    rest = start == std::string::npos ? std::string{} : rest.substr(start);
    if (a.kind == InputAction::Kind::Type)
      a.text = rest;
    else if (!rest.empty())
      return fail("unexpected \"" + rest + "\" after the name");
    actions_.push_back(std::move(a));
  }
  // A stable sort keeps actions with equal times in script order, so a press and a release at the
  // same second still run as written.
  std::stable_sort(actions_.begin(), actions_.end(), [](auto& x, auto& y) { return x.at < y.at; });
  return true;
}

void InputScript::Apply(Engine& engine, double now) {
  // Letting go comes before the due actions, since Input::KeyDown ignores a held key and a second
  // tap of it would otherwise be lost.
  for (auto& key : keysToRelease_) engine.input().KeyUp(key);
  keysToRelease_.clear();
  Ui& ui = engine.ui();
  // The small slack lets an action at 0.1 run when the clock has reached only 0.0999995 through
  // rounding.
  while (next_ < actions_.size() && actions_[next_].at <= now + 1e-6) {
    const InputAction& a = actions_[next_++];
    bool ok = true;
    switch (a.kind) {
      case InputAction::Kind::Press:
        ok = ui.Press(a.target);
        break;
      case InputAction::Kind::Release:
        ok = ui.Release(a.target);
        break;
      case InputAction::Kind::Click:
        ok = ui.Click(a.target);
        break;
      case InputAction::Kind::Type:
        ok = ui.Type(a.target, a.text);
        break;
      case InputAction::Kind::Key:
        engine.input().KeyDown(a.target);
        keysToRelease_.push_back(a.target);
        break;
    }
    if (!ok)
      log::Warn("input script line {}: no active control \"{}\" at {:.3f} s", a.line, a.target,
                now);
  }
}

}  // namespace engine

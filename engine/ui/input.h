#pragma once
// Raw input of one frame: keys by name ("Escape", "Space", "Up", "A" ...),
// pointer events (mouse and every finger) in window pixels, typed text and
// the wheel. The window loop and input scripts feed it; UI dispatch and game
// code read it.

#include "engine/core/math.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class PointerPhase { Down, Move, Up };

struct PointerEvent {
  int id = 0;  // mouse = 0, fingers from 1
  PointerPhase phase = PointerPhase::Down;
  Vec2 position;  // window pixels, origin at the top left
};

// One input event of the frame, in the order it came.
struct InputEvent {
  enum class Kind { Pointer, KeyDown, KeyUp, Text, Wheel } kind;
  PointerEvent pointer;
  std::string text;  // key name or typed text
  float wheel = 0;
};

class Input {
 public:
  void KeyDown(std::string_view name);
  void KeyUp(std::string_view name);
  void AddPointer(PointerEvent e);
  void AddText(std::string utf8) {
    events_.push_back({InputEvent::Kind::Text, {}, std::move(utf8)});
  }
  void AddWheel(float dy) { events_.push_back({InputEvent::Kind::Wheel, {}, {}, dy}); }

  bool GetKey(std::string_view name) const { return held_.find(name) != held_.end(); }
  bool GetKeyDown(std::string_view name) const { return down_.find(name) != down_.end(); }
  bool GetKeyUp(std::string_view name) const { return up_.find(name) != up_.end(); }
  // This frame's events in the order they came.
  const std::vector<InputEvent>& events() const { return events_; }
  // The last known pointer position (mouse or latest finger).
  Vec2 pointerPosition() const { return pointerPosition_; }

  // End of frame: forget this frame's events, keep what is held.
  void EndFrame();

 private:
  std::set<std::string, std::less<>> held_, down_, up_;
  std::vector<InputEvent> events_;
  Vec2 pointerPosition_;
};

}  // namespace engine

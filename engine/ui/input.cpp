/*
 * Records key and pointer calls both as sets for polling and as one ordered event list, with held
 * keys outliving the frame that EndFrame clears.
 */
#include "engine/ui/input.h"

namespace engine {

void Input::KeyDown(std::string_view name) {
  if (held_.find(name) != held_.end()) return;  // key repeat
  held_.emplace(name);
  down_.emplace(name);
  events_.push_back({InputEvent::Kind::KeyDown, {}, std::string(name)});
}

void Input::KeyUp(std::string_view name) {
  auto it = held_.find(name);
  // A release of a key that is not held leaves no trace.
  if (it == held_.end()) return;
  held_.erase(it);
  up_.emplace(name);
  events_.push_back({InputEvent::Kind::KeyUp, {}, std::string(name)});
}

void Input::AddPointer(PointerEvent e) {
  pointerPosition_ = e.position;
  events_.push_back({InputEvent::Kind::Pointer, e, {}});
}

void Input::EndFrame() {
  down_.clear();
  up_.clear();
  events_.clear();
}

}  // namespace engine

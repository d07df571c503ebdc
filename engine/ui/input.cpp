#include "engine/ui/input.h"

namespace engine {

void Input::KeyDown(std::string_view name) {
  if (held_.find(name) != held_.end()) return;  // key repeat
  held_.emplace(name);
  down_.emplace(name);
  downOrder_.emplace_back(name);
}

void Input::KeyUp(std::string_view name) {
  auto it = held_.find(name);
  if (it == held_.end()) return;
  held_.erase(it);
  up_.emplace(name);
  upOrder_.emplace_back(name);
}

void Input::AddPointer(PointerEvent e) {
  pointerPosition_ = e.position;
  pointers_.push_back(e);
}

void Input::EndFrame() {
  down_.clear();
  up_.clear();
  downOrder_.clear();
  upOrder_.clear();
  pointers_.clear();
  text_.clear();
  wheel_ = 0;
}

}  // namespace engine

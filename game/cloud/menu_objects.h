#pragma once
// Small things the menu's pieces do to scene objects they hold, each
// harmless when the object is missing from the scene.

#include "engine/core/game_object.h"
#include "engine/core/ref.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"

#include <functional>
#include <string>

namespace game::cloud {

inline void SetActive(engine::GameObject* object, bool active) {
  if (object) object->SetActive(active);
}
inline void SetActive(const engine::Ref<engine::GameObject>& object, bool active) {
  SetActive(object.get(), active);
}

// Off and on again: an object that is already shown replays its opening.
inline void Reshow(const engine::Ref<engine::GameObject>& object) {
  if (engine::GameObject* o = object.get()) {
    o->SetActive(false);
    o->SetActive(true);
  }
}

inline void SetText(engine::Text* text, std::string value) {
  if (text) text->text = std::move(value);
}
inline void SetText(const engine::Ref<engine::Text>& text, std::string value) {
  SetText(text.get(), std::move(value));
}

// The button's click does `action` and nothing it was given at run time
// before (what the scene binds to it stays).
inline void Rebind(engine::Button* button, std::function<void()> action) {
  if (!button) return;
  button->RemoveAllListeners();
  button->AddClickListener(std::move(action));
}

}  // namespace game::cloud

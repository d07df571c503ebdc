/*
 * Maps button names to ids and presses or releases those buttons through the UI, looking each one
 * up in the active scene when its reference is empty.
 */
#include "game/shell/bot_buttons.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui.h"

namespace game {

BotButtons::Id BotButtons::Resolve(const std::string& name) {
  // The current size is the index the new entry is about to get. Entries are not removed, so an id
  // stays valid.
  auto [it, added] = ids_.try_emplace(name, buttons_.size());
  if (added) buttons_.push_back({name, nullptr});
  return it->second;
}

void BotButtons::Hold(Id id, bool down) {
  engine::Button* b = Named(id);
  // Asks the button itself, so a missing one counts as not pressed.
  bool pressed = b && b->pressed();
  if (down && !pressed)
    engine_.ui().Press(buttons_[id].name, engine::Ui::kBotPointer);
  else if (!down && pressed)
    engine_.ui().Release(buttons_[id].name, engine::Ui::kBotPointer);
}

void BotButtons::ReleaseAll() {
  for (auto& [name, id] : ids_)
    if (auto& ref = buttons_[id].button; ref && ref->pressed())
      engine_.ui().Release(name, engine::Ui::kBotPointer);
}

engine::Button* BotButtons::Named(Id id) {
  Entry& e = buttons_[id];
  if (!e.button) {
    engine::GameObject* o = engine_.activeScene().FindAny(e.name);
    e.button = o ? o->GetComponent<engine::Button>() : nullptr;
  }
  return e.button.get();
}

}  // namespace game

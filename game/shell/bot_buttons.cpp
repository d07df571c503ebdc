#include "game/shell/bot_buttons.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui.h"

namespace game {

void BotButtons::Hold(const std::string& name, bool down) {
  engine::Button* b = Named(name);
  bool pressed = b && b->pressed();
  if (down && !pressed)
    engine_.ui().Press(name, engine::Ui::kBotPointer);
  else if (!down && pressed)
    engine_.ui().Release(name, engine::Ui::kBotPointer);
}

void BotButtons::ReleaseAll() {
  for (auto& [name, ref] : buttons_)
    if (ref && ref->pressed()) engine_.ui().Release(name, engine::Ui::kBotPointer);
}

engine::Button* BotButtons::Named(const std::string& name) {
  auto& ref = buttons_[name];
  if (!ref) {
    engine::GameObject* o = engine_.activeScene().FindAny(name);
    ref = o ? o->GetComponent<engine::Button>() : nullptr;
  }
  return ref.get();
}

}  // namespace game

/*
 * Restarts a message box and then fills in its text, checking each separately, so either may be
 * missing from the scene.
 */
#include "game/cloud/message_box.h"

#include "engine/core/game_object.h"
#include "engine/ui/graphic.h"

namespace game::cloud {

void ShowMessageBox(const engine::Ref<engine::GameObject>& box,
                    const engine::Ref<engine::Text>& text, std::string message) {
  if (engine::GameObject* b = box.get()) {
    b->SetActive(false);
    b->SetActive(true);
  }
  if (engine::Text* t = text.get()) t->text = std::move(message);
}

}  // namespace game::cloud

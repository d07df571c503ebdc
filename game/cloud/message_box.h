#pragma once
// The menu's message boxes: a box is shown by switching it off and on
// again, so that it replays its appearance even when it is already up.

#include "engine/core/ref.h"

#include <string>

namespace engine {
class GameObject;
class Text;
}  // namespace engine

namespace game::cloud {

void ShowMessageBox(const engine::Ref<engine::GameObject>& box,
                    const engine::Ref<engine::Text>& text, std::string message);

}  // namespace game::cloud

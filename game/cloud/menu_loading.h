#pragma once
// The menu's loading sequence: the player's friends read one by one while
// the loading bar fills, the main panel laid out, the online status set and
// the friends listened to, the curtain lifted and the music started, then
// the loading screen goes.

#include "engine/core/ref.h"
#include "engine/core/task.h"

#include <string>

namespace engine {
class Animator;
class FieldVisitor;
class GameObject;
class Slider;
class Text;
}  // namespace engine

namespace game {
class DataBase;
}
namespace platform::cloud {
class Database;
class Snapshot;
}  // namespace platform::cloud

namespace game::cloud {

class MenuLoading {
 public:
  void Fields(engine::FieldVisitor& v);

  // Without a database (no player signed in) the menu opens at once.
  engine::Task LoadFriend(DataBase& base, platform::cloud::Database* db, std::string userID);
  bool loaded() const { return loaded_; }

  // Scene references.
  engine::Ref<engine::GameObject> LoadbarUI, mainMenu, modalWindowInvite;
  engine::Ref<engine::Slider> loadBar;
  engine::Ref<engine::Animator> anim;

 private:
  engine::Task ReadFriend(DataBase& base, platform::cloud::Database& db, size_t index);
  bool loaded_ = false;
};

// Moves `slider` from `startValue` to `targetValue` over `duration` seconds
// of frame time, ending exactly at the target.
engine::Task AnimateSlider(engine::Ref<engine::Slider> slider, float startValue, float targetValue,
                           float duration);

}  // namespace game::cloud

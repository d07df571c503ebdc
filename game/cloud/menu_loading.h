#pragma once
// The menu's loading sequence: the player's friends read one by one while
// the loading bar fills, the main panel laid out, the online status set,
// the curtain lifted and the music started, then the loading screen goes.

#include "engine/core/ref.h"
#include "engine/core/task.h"

#include <string>
#include <vector>

namespace engine {
class Animator;
class FieldVisitor;
class GameObject;
class ScrollRect;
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

// A friend list holds at most this many friends; more are not loaded.
inline constexpr size_t kMaxFriends = 40;

// What loading learns of the friends, index i of every list for friend i.
struct FriendCache {
  std::vector<std::string> listfriends;  // user identifiers, in friend order
  std::vector<std::string> listNickFriends, listIdFriends, friendSkinID;
  std::vector<engine::Ref<engine::Text>> listOnlineStatusFriends;
  std::vector<engine::Ref<engine::GameObject>> friendModalWindows, inviteButton;
};

class MenuLoading {
 public:
  void Fields(engine::FieldVisitor& v);

  // Without a database (no player signed in) the menu opens at once.
  engine::Task LoadFriend(DataBase& base, platform::cloud::Database* db, std::string userID);
  // Every frame: the friend list scrolls only once it fills its first four panels.
  void UpdateFriendScroll();
  bool loaded() const { return loaded_; }

  FriendCache friends;
  // Scene references.
  engine::Ref<engine::GameObject> LoadbarUI, mainMenu, modalWindowInvite;
  engine::Ref<engine::Slider> loadBar;
  engine::Ref<engine::Animator> anim;
  engine::Ref<engine::ScrollRect> _FriendScroll;
  std::vector<engine::Ref<engine::GameObject>> listPanelFriends;

 private:
  void CollectFriends(const platform::cloud::Snapshot& list);
  engine::Task ReadFriend(platform::cloud::Database& db, std::string friendID, size_t index);
  bool loaded_ = false;
};

// Moves `slider` from `startValue` to `targetValue` over `duration` seconds
// of frame time, ending exactly at the target.
engine::Task AnimateSlider(engine::Ref<engine::Slider> slider, float startValue, float targetValue,
                           float duration);

}  // namespace game::cloud

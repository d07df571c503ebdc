#pragma once
// The friends' online status, kept live while the menu runs: one listener
// on each friend's "onlineStatus", which updates the friend panel's status
// text and invite button and the strip of friends online now.

#include "engine/core/ref.h"
#include "engine/core/task.h"
#include "platform/cloud/database.h"

#include <map>
#include <string>
#include <vector>

namespace engine {
class FieldVisitor;
class GameObject;
class Text;
}  // namespace engine

namespace game {
class DataBase;
}

namespace game::cloud {

// Status listeners one menu holds at most: its friends and those it
// gains during the visit.
inline constexpr size_t kMaxStatusListeners = 200;

class FriendsOnline {
 public:
  explicit FriendsOnline(DataBase& base) : base_(base) {}
  ~FriendsOnline() { StopListening(); }
  void Fields(engine::FieldVisitor& v);

  // End of menu loading: every friend of the record is listened to.
  engine::Task GetFriendsList(std::string userId);
  // One subscription per friend, however often it is asked for.
  void ListenToFriendOnlineStatus(const std::string& friendId);
  void StopListening();
  // A status change of friend `friendId`.
  void OnStatus(const std::string& friendId, int status);
  // Friend `index`'s panel shows the status last heard of (after the list
  // is built again).
  void ShowKnownStatus(size_t index);
  void HideStripPanel(size_t index);

  size_t listening() const { return listeners_.size(); }

  // Scene references, indexed like the friends.
  std::vector<engine::Ref<engine::GameObject>> PanelOnlineFriends;
  std::vector<engine::Ref<engine::Text>> NicknameOnlineFriends;
  engine::Ref<engine::GameObject> WithoutOnlineFriend;

 private:
  // Status texts and invite buttons are cached up to panel `index`.
  void ExtendCaches(size_t index);
  void Show(size_t index, int status);

  DataBase& base_;
  platform::cloud::Database* database_ = nullptr;  // whose listeners these are
  std::map<std::string, platform::cloud::ListenerId> listeners_;
  std::map<std::string, int> lastStatus_;
};

}  // namespace game::cloud

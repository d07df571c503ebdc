#pragma once
// Finding players on the friends screen by the beginning of their name or
// of their player ID, into two result slots, and sending one a friend
// request.

#include "engine/core/ref.h"
#include "engine/core/task.h"

#include <string>
#include <vector>

namespace engine {
class FieldVisitor;
class GameObject;
class Image;
class InputField;
class Text;
}  // namespace engine
namespace platform::cloud {
class Snapshot;
}

namespace game {
class DataBase;
}

namespace game::cloud {

// The result slots of the screen.
inline constexpr size_t kSearchSlots = 2;
// A shorter query does not search; a longer one is cut.
inline constexpr size_t kShortestQuery = 3;
inline constexpr size_t kLongestQueryBytes = 64;

class FriendSearch {
 public:
  explicit FriendSearch(DataBase& base) : base_(base) {}
  void Fields(engine::FieldVisitor& v);

  void FindFriend();
  engine::Task SearchFriends(std::string searchQuery);
  void resetSearchFriend();
  void OpenSearchProfile(size_t slot);
  void sentFriendNotification(size_t slot);
  engine::Task SentFriendNotification(std::string _userID, std::string _countNotification);
  // A search or a request is still waiting for the service.
  bool busy() const { return running_ > 0; }

  std::vector<std::string> listPlayers;  // user identifiers of the slots filled
  std::string friendFindSkinId;
  // Scene references, one per slot.
  std::vector<engine::Ref<engine::GameObject>> PanelSearch, friendFindPanelSkin;
  std::vector<engine::Ref<engine::Text>> listSearchNicname;
  std::vector<engine::Ref<engine::Image>> listColorSearchFriends;
  engine::Ref<engine::InputField> friendInput;
  engine::Ref<engine::GameObject> SearchScroll;

 private:
  // Fills the next free slot with each found record that is neither the
  // player nor a friend, as long as slots are free.
  void ShowResults(const platform::cloud::Snapshot& found);
  // The list's top moves down under the search and its results; its
  // bottom stays.
  void MoveFriendScroll(float top);

  DataBase& base_;
  int search_ = 0;  // the latest search; an older one stops
  int running_ = 0;
};

}  // namespace game::cloud

#pragma once
// The friends screen's list: up to 40 friend panels built from the cloud
// every time the screen opens, each with the friend's name, pilot figure,
// icon colour and status, its profile button, and a small window with the
// invite and delete buttons; deleting a friend removes the friendship from
// both records.

#include "engine/core/ref.h"
#include "engine/core/task.h"

#include <string>
#include <vector>

namespace engine {
class Animator;
class FieldVisitor;
class GameObject;
class Image;
class RectTransform;
class ScrollRect;
class Text;
}  // namespace engine

namespace game {
class DataBase;
}

namespace game::cloud {

class FriendList {
 public:
  explicit FriendList(DataBase& base) : base_(base) {}
  void Fields(engine::FieldVisitor& v);

  // The friends button: the requests panel and the list are built anew.
  void GetFriend();
  engine::Task GetFriendList(std::string userID);
  void showFriendModalWindow(int num);
  void hideFriendModalWindows();
  void DeleteFriendNum(int num);
  // The delete confirmation's button: friend `numFriend` goes from both records.
  void DeleteFriend();
  // Every frame: the list scrolls only once its first four panels are shown.
  void UpdateFriendScroll();

  // Friend panel `index`, or null past the scene's panels.
  engine::GameObject* Panel(size_t index) const;
  // Friends deleted during this visit: their panels stay hidden and their
  // statuses are ignored until the list is built again.
  bool Deleted(const std::string& uid) const;

  int numFriend = 0;
  // Scene references.
  engine::Ref<engine::GameObject> friendMenu, friendList, friendRequest, friendProfile;
  engine::Ref<engine::GameObject> inviteFriendPanel, loadFriend, FriendScroll, MWDeleteFriend;
  engine::Ref<engine::ScrollRect> _FriendScroll;
  engine::Ref<engine::RectTransform> rectFriendScroll;
  engine::Ref<engine::Text> countFriends, modalWindowNickname;
  engine::Ref<engine::Image> friend_back_color, friend_icon_color;
  engine::Ref<engine::Animator> fade;
  std::vector<engine::Ref<engine::GameObject>> listPanelFriends;
  // The pilot figure container of each panel built.
  std::vector<engine::Ref<engine::GameObject>> friendPanelSkin;

 private:
  void ResetList();
  void BindPanel(size_t index);
  engine::Task RemoveFriendship(std::string ownID, std::string friendID, int number);
  void ShowListEnd(size_t count);

  DataBase& base_;
  int build_ = 0;  // the latest list build; an older one stops
  std::vector<std::string> deleted_;
};

}  // namespace game::cloud

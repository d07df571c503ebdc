#pragma once
// Friend requests addressed to the player: the badge counting them, kept
// live by a listener; the requests panel with an accept and a decline
// button per request; accepting (the friendship on both records and an
// acceptance message to the requester) and declining; and the acceptance
// messages addressed to the player, which add the new friend to the menu.

#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/core/task.h"
#include "game/cloud/friend_cache.h"
#include "platform/cloud/database.h"

#include <set>
#include <string>
#include <vector>

namespace engine {
class GameObject;
class Text;
}  // namespace engine

namespace game {
class DataBase;
}

namespace game::cloud {

// Requests the panel shows at most (the service keeps no more per record).
inline constexpr size_t kMaxRequestsShown = 100;

class FriendRequests {
 public:
  explicit FriendRequests(DataBase& base) : base_(base) {}
  ~FriendRequests() { StopListening(); }
  void Fields(engine::FieldVisitor& v);

  // The requests tab (and the friends button): the panel is built anew.
  void StartPanel();
  engine::Task GetFriendNotification(std::string _userID);
  void applyFriendNotification(int num);
  void cancleFriendNotification(int num);
  engine::Task GetCountNotification(std::string _userID);
  // End of menu loading: the badge's listener and the acceptances'.
  void ListenerFriendNotification();
  void GetFriendAcceptInfo();
  void StopListening();

  int countRequest = 0;
  // The requests on the panel, in panel order: senders and their names as stored.
  std::vector<std::string> listPlayersRequest, listNicknameRequest;
  // Scene references.
  engine::Ref<engine::GameObject> countFriendNotification, panelGroup, friendPanel;
  engine::Ref<engine::Text> countFriendNotificationText;
  engine::TemplateRef panelRequestFriend;

 private:
  void ShowBadge();
  // The request is gone from the panel's count; with none left the list is built again.
  void Answered();
  engine::Task Accept(std::string requester, bool alreadyFriends);
  engine::Task Decline(std::string requester);
  engine::Task SendAcceptance(std::string requester);
  // The requests entries of `requester` removed from the player's record
  // (the first only, or all).
  engine::Task RemoveRequest(std::string requester, bool all);
  void OnAcceptances(const skyduel::Result<platform::cloud::Snapshot>& messages);
  engine::Task LearnFriend(std::string uid);
  void AddEntry(size_t index, const std::string& storedName);

  DataBase& base_;
  int panel_ = 0;  // the latest panel build; an older one stops
  // What the panel's requests tell of their senders, in panel order.
  std::vector<PublicProfile> senders_;
  // Acceptance messages handled whose removal has not been heard of yet.
  std::set<std::string> handled_;
  platform::cloud::Database* database_ = nullptr;  // whose listeners these are
  platform::cloud::ListenerId requestsListener_, acceptancesListener_;
};

}  // namespace game::cloud

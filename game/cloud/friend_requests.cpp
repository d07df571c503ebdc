/*
 * Handles friendship requests from arrival to answer, and the acceptances that come back to the
 * player. A panel build reads the request branch and fills three parallel lists whose index is
 * handed to the buttons of each entry; pressing one starts Accept or Decline, and both remove the
 * request and end in Answered, which lowers the badge or rebuilds the friend list. Two listeners
 * run beside this, one raising the badge count and one adding friends who accepted. The coroutines
 * need base_.DBreference, which their starters check first.
 */
#include "game/cloud/friend_requests.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "game/cloud/cloud_layout.h"
#include "game/cloud/data_base.h"
#include "game/cloud/menu_objects.h"

namespace game::cloud {
namespace {

using platform::cloud::QuerySpec;
using platform::cloud::Snapshot;
using platform::cloud::Value;

// The path is owned by the coroutine, as the caller's temporary is gone before the removal
// finishes. A failure is only logged: the key stays in handled_, so the message is not acted on
// twice.
engine::Task RemoveMessage(platform::cloud::Database& db, std::string path) {
  skyduel::Status removed = co_await db.Remove(path);
  if (!removed) engine::log::Warn("acceptance {} not removed: {}", path, removed.error().message);
}

}  // namespace

void FriendRequests::Fields(engine::FieldVisitor& v) {
  v("countRequest", countRequest);
  v("countFriendNotification", countFriendNotification);
  v("countFriendNotificationText", countFriendNotificationText);
  v("panelRequestFriend", panelRequestFriend);
  v("panelGroup", panelGroup);
  v("friendPanel", friendPanel);
  v.Method("GetNotificationFriends", [this] { StartPanel(); });
  v.Method("applyFriendNotification", [this](int num) { applyFriendNotification(num); });
  v.Method("cancleFriendNotification", [this](int num) { cancleFriendNotification(num); });
  v.Method("GetCountNotification", [this] {
    if (base_.DBreference && base_.user) base_.StartTask(GetCountNotification(base_.UserID));
  });
}

void FriendRequests::StartPanel() {
  if (base_.DBreference && base_.user) base_.StartTask(GetFriendNotification(base_.UserID));
}

// Builds the panel one request at a time, with several reads for each entry, so entries appear as
// their data arrives. After each wait the build number is compared, because a newer build has
// already cleared the lists this one would append to.
engine::Task FriendRequests::GetFriendNotification(std::string _userID) {
  const int panel = ++panel_;
  // Hidden until a valid request turns up below, so a player without requests sees no requests
  // panel.
  SetActive(base_.friendList.friendRequest, false);
  listPlayersRequest.clear();
  listNicknameRequest.clear();
  senders_.clear();
  if (engine::GameObject* group = panelGroup.get())
    for (engine::GameObject* entry : group->children()) base_.Destroy(*entry);

  platform::cloud::Database& db = *base_.DBreference;
  const std::string branch = UserPath(_userID, kFriendNotification);
  skyduel::Result<Snapshot> requests = co_await db.Get(branch);
  if (panel != panel_) co_return;
  if (!requests) {
    engine::log::Warn("requests not read: {}", requests.error().message);
    co_return;
  }
  for (const Snapshot& request : requests.value().Children()) {
    // Counts the requests listed, not those looked at: skipped entries do not use up the limit.
    if (listPlayersRequest.size() == kMaxRequestsShown) break;
    skyduel::Result<Snapshot> entry = co_await db.Get(branch + "/" + request.Key());
    if (panel != panel_) co_return;
    if (!entry) {
      engine::log::Warn("request {} not read: {}", request.Key(), entry.error().message);
      continue;
    }
    std::optional<std::string> sender = entry.value().AsString();
    // The sender's key is about to be put into a path, so an entry that is not a string or not a
    // record key is passed over.
    if (!sender || !IsRecordKey(*sender)) continue;
    SetActive(base_.friendList.friendRequest, true);
    SetActive(friendPanel, false);
    skyduel::Result<Snapshot> record = co_await db.Get(UserPath(*sender));
    if (panel != panel_) co_return;
    // Unlike an unreadable request, which is skipped, an unreadable sender record ends the build;
    // the entries already added stay.
    if (!record) {
      engine::log::Warn("Ошибка при получении данных из базы данных: {}", record.error().message);
      co_return;
    }
    std::string name = record.value().Child(kUsername).ValueText();
    engine::log::Info("Никнейм: {}", name);
    // Taken before the three lists grow. With two requests listed, the third gets index 2 in
    // listPlayersRequest, listNicknameRequest and senders_ alike; no wait may come between the
    // three pushes, or a press could find them of different length.
    const size_t i = listPlayersRequest.size();
    listNicknameRequest.push_back(name);
    listPlayersRequest.push_back(*sender);
    senders_.push_back(ProfileOf(record.value()));
    skyduel::Result<Snapshot> username = co_await db.Get(UserPath(*sender, kUsername));
    if (panel != panel_) co_return;
    if (!username) engine::log::Warn("name of {} not read: {}", *sender, username.error().message);
    // An empty name tells AddEntry to leave the nickname text of the template as it is.
    AddEntry(i, username && username.value().Exists() ? username.value().ValueText() : "");
  }
}

// Creates one entry under the panel group and ties its buttons to the request's position in the
// lists. That position stays right because the lists only grow until the next build, which
// destroys the old entries.
void FriendRequests::AddEntry(size_t index, const std::string& storedName) {
  engine::GameObject* group = panelGroup.get();
  if (!group || !panelRequestFriend) return;
  engine::GameObject& entry =
      group->scene().Instantiate(panelRequestFriend.name, {0, 0, 0}, 0, group);
  // The button handlers run long after this function has returned, so they capture this Ref by
  // value.
  engine::Ref<engine::GameObject> shown = &entry;
  const int i = static_cast<int>(index);
  auto button = [&](const char* name) {
    engine::GameObject* o = entry.FindChild(name);
    return o ? o->GetComponent<engine::Button>() : nullptr;
  };
  // Either answer takes the entry off the panel.
  Rebind(button("ButtonAccept"), [this, i, shown] {
    applyFriendNotification(i);
    SetActive(shown, false);
  });
  Rebind(button("ButtonCancle"), [this, i, shown] {
    cancleFriendNotification(i);
    SetActive(shown, false);
  });
  if (!storedName.empty())
    if (engine::GameObject* nickname = entry.FindChild("Nickname"))
      SetText(nickname->GetComponent<engine::Text>(), ShownName(storedName));
}

// Accepts the request at panel position num. The menu's friend cache and the online listener are
// updated at once, while the database writes follow in tasks of their own.
void FriendRequests::applyFriendNotification(int num) {
  if (num < 0 || static_cast<size_t>(num) >= listPlayersRequest.size() || !base_.DBreference)
    return;
  const auto n = static_cast<size_t>(num);
  const std::string requester = listPlayersRequest[n];
  // Two players who asked each other are friends after the first answer:
  // the second only takes its request away.
  const bool alreadyFriends = base_.friends.Holds(requester);
  // The cache is asked before Add runs; asked afterwards it would hold the requester, and Accept
  // would skip writing the friendship.
  if (!alreadyFriends) {
    const PublicProfile& sender = senders_[n];
    base_.friends.Add(requester, ShownName(listNicknameRequest[n]), sender.playerId,
                      sender.personSkin);
    base_.online.ListenToFriendOnlineStatus(requester);
    base_.StartTask(SendAcceptance(requester));
  }
  base_.PlayClick();
  base_.StartTask(Accept(requester, alreadyFriends));
}

// Leaves a message for the requester, whose own menu finds it by recipientID in OnAcceptances.
// Without a name text on the scene the message goes out with an empty name.
engine::Task FriendRequests::SendAcceptance(std::string requester) {
  const engine::Text* name = base_.playerName.get();
  FriendAcceptInfo message{base_.UserID, requester, name ? name->text : std::string()};
  skyduel::Result<std::string> sent =
      co_await base_.DBreference->Push(kFriendAcceptInfo, Value::Json(ToJson(message)));
  if (!sent)
    engine::log::Warn("Ошибка при отправке запроса принятия дружбы: {}", sent.error().message);
  else
    engine::log::Info("Запрос успешно отправлен.");
}

// Writes the friendship, then removes the request, then updates the panel. Answered has to be
// last, since with no request left it rebuilds the friend list, and the new friend should be
// stored by then.
engine::Task FriendRequests::Accept(std::string requester, bool alreadyFriends) {
  platform::cloud::Database& db = *base_.DBreference;
  const std::string own = base_.UserID;
  if (!alreadyFriends) {
    // The requester's list is written while its request is still held:
    // that request is what allows writing there.
    for (const auto& [record, friendID] : {std::pair{own, requester}, std::pair{requester, own}}) {
      // The first pass files the requester under the player, the second the player under the
      // requester. A failed write is logged and does not hold back the other.
      skyduel::Result<std::string> added =
          co_await db.Push(UserPath(record, kFriends), Value::String(friendID));
      if (!added)
        engine::log::Warn("friend {} not added to {}: {}", friendID, record, added.error().message);
    }
  }
  co_await RemoveRequest(requester, false);
  Answered();
}

// Declining touches neither the friend cache nor the friends branches; it only takes the requests
// away.
void FriendRequests::cancleFriendNotification(int num) {
  if (num < 0 || static_cast<size_t>(num) >= listPlayersRequest.size() || !base_.DBreference)
    return;
  base_.StartTask(Decline(listPlayersRequest[static_cast<size_t>(num)]));
}

engine::Task FriendRequests::Decline(std::string requester) {
  co_await RemoveRequest(requester, true);
  Answered();
}

// Finds entries by their value, the sender's key, because the entry's own key is a different
// identifier.
engine::Task FriendRequests::RemoveRequest(std::string requester, bool all) {
  platform::cloud::Database& db = *base_.DBreference;
  const std::string branch = UserPath(base_.UserID, kFriendNotification);
  skyduel::Result<Snapshot> requests = co_await db.Get(branch);
  if (!requests) {
    engine::log::Warn("requests not read: {}", requests.error().message);
    co_return;
  }
  for (const Snapshot& entry : requests.value().Children()) {
    // An entry that holds no string compares unequal to any requester and is left alone.
    if (entry.AsString() != requester) continue;
    skyduel::Status removed = co_await db.Remove(branch + "/" + entry.Key());
    if (!removed)
      engine::log::Warn("request {} not removed: {}", entry.Key(), removed.error().message);
    // With all unset the loop ends after the first match, whether or not its removal succeeded.
    if (!all) break;
  }
}

// Going from 2 to 1 only redraws the badge; going from 1 to 0 hides it and starts a rebuild of the
// friend list.
void FriendRequests::Answered() {
  --countRequest;
  if (countRequest > 0) return ShowBadge();
  SetActive(countFriendNotification, false);
  base_.StartTask(base_.friendList.GetFriendList(base_.UserID));
}

void FriendRequests::ShowBadge() {
  SetActive(countFriendNotification, countRequest > 0);
  if (countRequest > 0) SetText(countFriendNotificationText, std::to_string(countRequest));
}

// Replaces the count with the number of stored requests, whereas the listener raises it by one per
// arrival. A failed read leaves the old count standing.
engine::Task FriendRequests::GetCountNotification(std::string _userID) {
  skyduel::Result<Snapshot> requests =
      co_await base_.DBreference->Get(UserPath(_userID, kFriendNotification));
  if (!requests) co_return;
  countRequest = static_cast<int>(requests.value().ChildrenCount());
  ShowBadge();
}

// A second call does nothing while the listener is registered; two listeners would count each new
// request twice.
void FriendRequests::ListenerFriendNotification() {
  platform::cloud::Database* db = base_.DBreference;
  if (!db || requestsListener_) return;
  // Remembered so that StopListening addresses the database that issued the ids, whatever base_
  // points to by then.
  database_ = db;
  requestsListener_ = db->ListenChildAdded(
      UserPath(base_.UserID, kFriendNotification), [this](const skyduel::Result<Snapshot>& added) {
        if (!added) return engine::log::Warn("requests: {}", added.error().message);
        if (!added.value().Exists()) return;
        ++countRequest;
        ShowBadge();
      });
}

void FriendRequests::GetFriendAcceptInfo() {
  platform::cloud::Database* db = base_.DBreference;
  if (!db || acceptancesListener_) return;
  database_ = db;
  acceptancesListener_ = db->ListenQuery(
      kFriendAcceptInfo, QuerySpec::EqualTo("recipientID", Value::String(base_.UserID)),
      [this](const skyduel::Result<Snapshot>& messages) { OnAcceptances(messages); });
}

// Receives the whole set of messages addressed to the player on each change, not just the new
// ones, which is why handled keys are remembered.
void FriendRequests::OnAcceptances(const skyduel::Result<Snapshot>& messages) {
  if (!messages) {
    engine::log::Warn("Ошибка при получении запросов в бой: {}", messages.error().message);
    return;
  }
  std::set<std::string> present;
  for (const Snapshot& message : messages.value().Children()) {
    present.insert(message.Key());
    // A message stays in the result until its removal is heard of.
    if (handled_.count(message.Key())) continue;
    handled_.insert(message.Key());
    std::optional<FriendAcceptInfo> info = ParseFriendAcceptInfo(message.JsonText());
    // A message that fails these checks adds no friend but is still removed below, so it does not
    // come back with the next result.
    if (info && IsRecordKey(info->senderID) && info->recipientID == base_.UserID) {
      engine::log::Info("{} добавил вас в друзья", info->senderID);
      if (!base_.friends.Holds(info->senderID)) {
        // The message carries only key and name, so the friend is listed with those and
        // LearnFriend adds the player ID and pilot skin.
        base_.friends.Add(info->senderID, info->username);
        base_.StartTask(LearnFriend(info->senderID));
      }
      base_.online.ListenToFriendOnlineStatus(info->senderID);
    }
    base_.StartTask(
        RemoveMessage(*base_.DBreference, std::string(kFriendAcceptInfo) + "/" + message.Key()));
  }
  // Forgets keys no longer in the result: with a and b handled and b and c present, a is dropped
  // and b stays. This keeps the set from growing for as long as the menu lives.
  std::erase_if(handled_, [&](const std::string& key) { return !present.count(key); });
}

engine::Task FriendRequests::LearnFriend(std::string uid) {
  skyduel::Result<Snapshot> record = co_await base_.DBreference->Get(UserPath(uid));
  // Looked up after the read, since the friend may have moved in the list or been removed during
  // the wait.
  const int index = base_.friends.IndexOf(uid);
  if (!record || !record.value().Exists() || index < 0) co_return;
  PublicProfile profile = ProfileOf(record.value());
  base_.friends.Learn(static_cast<size_t>(index), profile.name, profile.playerId,
                      profile.personSkin);
}

// The listener callbacks hold this object's address, so the destructor calls here too. Clearing
// the ids lets both listeners be registered again later.
void FriendRequests::StopListening() {
  if (database_) {
    database_->StopListening(requestsListener_);
    database_->StopListening(acceptancesListener_);
  }
  requestsListener_ = acceptancesListener_ = {};
}

}  // namespace game::cloud

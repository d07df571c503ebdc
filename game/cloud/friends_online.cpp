/*
 * Turns each friend's stored status into what the menu shows. GetFriendsList reads the friend list
 * and opens a listener per identifier; an event goes to OnStatus, which records the status and, if
 * the friend has a row in base_.friends, passes that row to Show. Show updates the row's text and
 * invite button and the slot of the same index in the strip. Rows are found by index, while
 * listeners and last statuses are keyed by identifier, so a rebuilt list does not disturb them.
 */
#include "game/cloud/friends_online.h"

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "game/cloud/cloud_layout.h"
#include "game/cloud/data_base.h"
#include "game/cloud/friend_cache.h"
#include "game/cloud/menu_objects.h"
#include "game/text/tranlator.h"

namespace game::cloud {
namespace {

using platform::cloud::Snapshot;

// The scene may hold fewer strip slots than there are friends; an index past the end gives null,
// which SetText and SetActive ignore.
template <class T>
T* At(const std::vector<engine::Ref<T>>& list, size_t index) {
  return index < list.size() ? list[index].get() : nullptr;
}

}  // namespace

void FriendsOnline::Fields(engine::FieldVisitor& v) {
  v("PanelOnlineFriends", PanelOnlineFriends);
  v("NicknameOnlineFriends", NicknameOnlineFriends);
  v("WithoutOnlineFriend", WithoutOnlineFriend);
}

engine::Task FriendsOnline::GetFriendsList(std::string userId) {
  skyduel::Result<Snapshot> list = co_await base_.DBreference->Get(UserPath(userId, kFriends));
  if (!list) {
    engine::log::Warn("friends of {} not read: {}", userId, list.error().message);
    co_return;
  }
  for (const std::string& id : FriendIdsOf(list.value())) ListenToFriendOnlineStatus(id);
}

void FriendsOnline::ListenToFriendOnlineStatus(const std::string& friendId) {
  platform::cloud::Database* db = base_.DBreference;
  // A friend who already has a listener is skipped, so GetFriendsList can run again without
  // subscribing twice.
  if (!db || !IsRecordKey(friendId) || listeners_.count(friendId)) return;
  if (listeners_.size() >= kMaxStatusListeners)
    return engine::log::Warn("{} friends listened to already; {} is not", listeners_.size(),
                             friendId);
  // The listener ids belong to this database, so StopListening goes back to it rather than to
  // whatever base_.DBreference holds by then.
  database_ = db;
  // The callback uses `this`, so the listener has to be stopped before this object goes; the
  // destructor does so.
  listeners_[friendId] = db->ListenValue(
      UserPath(friendId, kOnlineStatus), [this, friendId](const skyduel::Result<Snapshot>& e) {
        if (!e) return engine::log::Warn("status of {}: {}", friendId, e.error().message);
        // A status that is missing or not a whole number counts as offline.
        OnStatus(friendId, e.value().AsInt().value_or(kOffline));
      });
}

void FriendsOnline::StopListening() {
  if (database_)
    for (const auto& [id, listener] : listeners_) database_->StopListening(listener);
  listeners_.clear();
}

void FriendsOnline::ExtendCaches(size_t index) {
  FriendCache& cache = base_.friends;
  // The two lists can differ in length, so the shorter one decides which panel comes next. With 2
  // texts, 3 buttons and index 3, panel 2 adds a text, then panel 3 adds both.
  while (cache.listOnlineStatusFriends.size() <= index || cache.inviteButton.size() <= index) {
    size_t next = std::min(cache.listOnlineStatusFriends.size(), cache.inviteButton.size());
    FriendPanel panel = PartsOf(base_.friendList.Panel(next));
    if (cache.listOnlineStatusFriends.size() == next)
      cache.listOnlineStatusFriends.push_back(panel.TimeOnline);
    if (cache.inviteButton.size() == next) cache.inviteButton.push_back(panel.InviteButton);
  }
}

void FriendsOnline::OnStatus(const std::string& friendId, int status) {
  // Recorded before the row is looked up, so a friend who has no row yet can still get this status
  // later through ShowKnownStatus.
  lastStatus_[friendId] = status;
  const int found = base_.friends.IndexOf(friendId);
  if (found < 0 || base_.friendList.Deleted(friendId)) return;
  const auto i = static_cast<size_t>(found);
  switch (status) {
    case kInMenu:
      engine::log::Info("User {} is online {}", friendId, i);
      Show(i, status);
      engine::log::Info("Загрузка данных онлайн друга завершена");
      break;
    case kInBattle:
      engine::log::Info("User {} in battle", friendId);
      Show(i, status);
      break;
    case kOffline:
      engine::log::Info("User {} is offline {}", friendId, i);
      Show(i, status);
      break;
    default:
      break;
  }
}

void FriendsOnline::ShowKnownStatus(size_t index) {
  const FriendCache& cache = base_.friends;
  if (index >= cache.listfriends.size()) return;
  auto known = lastStatus_.find(cache.listfriends[index]);
  if (known != lastStatus_.end()) Show(index, known->second);
}

void FriendsOnline::Show(size_t i, int status) {
  // ShowKnownStatus passes on whatever was recorded, unknown values included, so they are turned
  // away here as well.
  if (status != kOffline && status != kInMenu && status != kInBattle) return;
  ExtendCaches(i);
  FriendCache& cache = base_.friends;
  text::Tranlator& texts = *base_.tranlator;
  SetText(cache.listOnlineStatusFriends[i], status == kInMenu     ? texts.StatusOnline()
                                            : status == kInBattle ? texts.InBattleStatus()
                                                                  : texts.StatusOffline());
  SetActive(cache.inviteButton[i], status == kInMenu);
  // A friend in battle leaves the strip just like one who is offline; the strip holds those who
  // can be invited.
  if (status != kInMenu) return HideStripPanel(i);
  engine::GameObject* panel = At(PanelOnlineFriends, i);
  SetActive(panel, true);
  SetText(At(NicknameOnlineFriends, i), cache.listNickFriends[i]);
  // Rebind drops the handler of the previous event, so repeated online events still leave one
  // request per click.
  if (engine::GameObject* button = panel ? panel->FindChild("Button") : nullptr)
    Rebind(button->GetComponent<engine::Button>(),
           [this, i] { base_.SendBattleRequest(static_cast<int>(i)); });
  SetActive(WithoutOnlineFriend, false);
}

void FriendsOnline::HideStripPanel(size_t index) {
  SetActive(At(PanelOnlineFriends, index), false);
  // With nobody left in the strip its placeholder is back.
  for (const auto& panel : PanelOnlineFriends)
    if (panel && panel->activeSelf()) return;
  SetActive(WithoutOnlineFriend, true);
}

}  // namespace game::cloud

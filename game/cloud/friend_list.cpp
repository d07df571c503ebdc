/*
 * Builds the friend list screen and handles its per-friend windows and deletions. GetFriend starts
 * GetFriendList, which clears the old state, reads the identifiers, then binds and fills one panel
 * per friend, and reveals the list after a fade. The index of a friend is shared by its panel, its
 * entries in the FriendCache and the callbacks on its buttons, so entries are not removed while
 * the list stands. Deleting takes two steps: DeleteFriendNum remembers the friend and asks,
 * DeleteFriend carries it out.
 */
#include "game/cloud/friend_list.h"

#include "engine/anim/animator.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/ui/rect_transform.h"
#include "game/cloud/cloud_layout.h"
#include "game/cloud/data_base.h"
#include "game/cloud/friend_cache.h"
#include "game/cloud/menu_objects.h"
#include "game/text/tranlator.h"
#include "platform/cloud/database.h"

#include <algorithm>

namespace game::cloud {
namespace {

using platform::cloud::Snapshot;

// Time between starting the fade and removing the loading screen.
constexpr float kFadeWait = 0.25f;
// A list of more than three friends is this wide and grows by one panel's
// pitch per friend, with room below the last.
constexpr size_t kFramedFriends = 3;
// Five friends, for example, need a height of 5 * 200 + 400 = 1400.
constexpr float kListWidth = 1700, kPanelPitch = 200, kListRoomBelow = 400;

void SetAlpha(const engine::Ref<engine::Image>& image, float alpha) {
  if (engine::Image* i = image.get()) i->color.a = alpha;
}

}  // namespace

void FriendList::Fields(engine::FieldVisitor& v) {
  v("friendMenu", friendMenu);
  v("friendList", friendList);
  v("friendRequest", friendRequest);
  v("friendProfile", friendProfile);
  v("inviteFriendPanel", inviteFriendPanel);
  v("loadFriend", loadFriend);
  v("FriendScroll", FriendScroll);
  v("_FriendScroll", _FriendScroll);
  v("rectFriendScroll", rectFriendScroll);
  v("countFriends", countFriends);
  v("friend_back_color", friend_back_color);
  v("friend_icon_color", friend_icon_color);
  v("fade", fade);
  v("MWDeleteFriend", MWDeleteFriend);
  v("modalWindowNickname", modalWindowNickname);
  v("listPanelFriends", listPanelFriends);
  v("numFriend", numFriend);
  v.Method("GetFriend", [this] { GetFriend(); });
  v.Method("showFriendModalWindow", [this](int num) { showFriendModalWindow(num); });
  v.Method("hideFriendModalWindows", [this] { hideFriendModalWindows(); });
  v.Method("DeleteFriendNum", [this](int num) { DeleteFriendNum(num); });
  v.Method("DeleteFriend", [this] { DeleteFriend(); });
}

// Null for an index beyond the scene's panels, so a caller has to cope with a friend that has no
// panel.
engine::GameObject* FriendList::Panel(size_t index) const {
  return index < listPanelFriends.size() ? listPanelFriends[index].get() : nullptr;
}

// True for friends removed since the last rebuild. Their cache entries stay until then, so being
// in the cache does not prove that someone is still a friend.
bool FriendList::Deleted(const std::string& uid) const {
  return std::find(deleted_.begin(), deleted_.end(), uid) != deleted_.end();
}

void FriendList::GetFriend() {
  base_.friends.listfriends.clear();
  if (!base_.DBreference || !base_.user) return;
  base_.requests.StartPanel();
  base_.StartTask(GetFriendList(base_.UserID));
}

// The windows and pilot figures must be hidden first: the only references used to reach them are
// in the lists cleared right after.
void FriendList::ResetList() {
  FriendCache& cache = base_.friends;
  for (const auto& window : cache.friendModalWindows) SetActive(window, false);
  for (const auto& figures : friendPanelSkin) HidePilotFigures(figures.get());
  SetActive(FriendScroll, false);
  cache.Clear();
  friendPanelSkin.clear();
  deleted_.clear();
  for (const auto& panel : listPanelFriends) SetActive(panel, false);
  SetActive(inviteFriendPanel, false);
  SetActive(FriendScroll, true);
}

engine::Task FriendList::GetFriendList(std::string userID) {
  // Each run takes a new number and compares it after every wait. An older run that finds a newer
  // number stops, since the cache and panels now belong to the newer run and its writes would mix
  // two lists.
  const int build = ++build_;
  SetActive(friendRequest, false);
  SetActive(base_.loading.mainMenu, false);
  SetActive(loadFriend, true);
  SetActive(friendMenu, true);
  ResetList();

  skyduel::Result<Snapshot> list = co_await base_.DBreference->Get(UserPath(userID, kFriends));
  if (build != build_) co_return;
  if (!list) {
    engine::log::Warn("friends of {} not read: {}", userID, list.error().message);
    co_return;
  }
  FriendCache& cache = base_.friends;
  // All identifiers go in before any record is read, so the list's length and order are fixed
  // while the panels fill one by one.
  for (std::string& id : FriendIdsOf(list.value())) cache.Add(std::move(id));
  for (size_t j = 0; j < cache.listfriends.size(); ++j) {
    // Bound before the read, so the panel lists gain an entry for this friend even if its record
    // turns out to be unreadable.
    BindPanel(j);
    skyduel::Result<Snapshot> record =
        co_await base_.DBreference->Get(UserPath(cache.listfriends[j]));
    if (build != build_) co_return;
    // A record that cannot be read leaves an empty panel; the list goes on.
    if (!record || !record.value().Exists()) continue;
    PublicProfile profile = ProfileOf(record.value());
    cache.Learn(j, profile.name, profile.playerId, profile.personSkin);
    FriendPanel panel = PartsOf(Panel(j));
    ShowProfile(panel.Nickname, panel.Image, panel.skinPerson, profile);
    base_.online.ShowKnownStatus(j);
  }

  // Pending friend requests take precedence: with at least one, the requests page opens instead of
  // the list.
  SetActive(base_.requests.countRequest < 1 ? friendList : friendRequest, true);
  ShowListEnd(cache.listfriends.size());
  if (engine::Animator* a = fade.get()) a->SetTrigger("Start");
  co_await engine::Wait(kFadeWait);
  if (build != build_) co_return;

  SetActive(loadFriend, false);
  SetAlpha(friend_back_color, 1);
  SetAlpha(friend_icon_color, 1);
  // Has to follow the loop, because Learn supplies the player IDs only as the records arrive.
  cache.RebuildResult();
  const size_t count = cache.listfriends.size();
  SetText(countFriends, std::to_string(count) + "/" + std::to_string(kMaxFriends));
  // Up to three friends keep the size set in the scene; four already give a height of 1200.
  if (engine::RectTransform* rect = rectFriendScroll.get(); rect && count > kFramedFriends) {
    rect->sizeDelta = {kListWidth, static_cast<float>(count) * kPanelPitch + kListRoomBelow};
    rect->anchorMin = rect->anchorMax = {0.5f, 1};
    rect->pivot = {0.5f, 0.5f};
  }
  // The list opens at its first friend.
  if (engine::ScrollRect* scroll = _FriendScroll.get()) scroll->SetVerticalNormalizedPosition(1);
}

// Must run once per friend in index order after ResetList, because it appends to the panel lists
// and the position reached there has to equal `index`. Missing parts are appended as null to keep
// that alignment.
void FriendList::BindPanel(size_t index) {
  FriendCache& cache = base_.friends;
  engine::GameObject* object = Panel(index);
  FriendPanel panel = PartsOf(object);
  SetActive(object, true);
  // The callbacks capture the index, not the identifier, so they stay right only as long as cache
  // entries keep their positions.
  const int j = static_cast<int>(index);
  Rebind(panel.ProfileButton, [this, j] { base_.friendCard.GetFriendProfile(j); });
  Rebind(panel.OtherButton, [this, j] { showFriendModalWindow(j); });
  Rebind(panel.InviteButton ? panel.InviteButton->GetComponent<engine::Button>() : nullptr,
         [this, j] { base_.SendBattleRequest(j); });
  Rebind(panel.DeleteButton, [this, j] { DeleteFriendNum(j); });
  // Until the record is read the panel is empty.
  SetText(panel.Nickname, "");
  SetText(panel.TimeOnline, "");
  if (panel.Image) panel.Image->color = {1, 1, 1, 1};
  HidePilotFigures(panel.skinPerson);
  cache.listOnlineStatusFriends.push_back(panel.TimeOnline);
  cache.friendModalWindows.push_back(panel.ModalWindow);
  cache.inviteButton.push_back(panel.InviteButton);
  friendPanelSkin.push_back(panel.skinPerson);
  SetActive(panel.ModalWindow, false);
}

void FriendList::ShowListEnd(size_t count) {
  SetActive(FriendScroll, count > 0);
  SetActive(inviteFriendPanel, count == 0);
}

// Works as a toggle: a second press on the same friend closes its window. Other windows close
// first, so at most one is open, and a `num` outside the list just closes them all.
void FriendList::showFriendModalWindow(int num) {
  const auto& windows = base_.friends.friendModalWindows;
  for (size_t i = 0; i < windows.size(); ++i)
    if (static_cast<int>(i) != num) SetActive(windows[i], false);
  if (num >= 0 && static_cast<size_t>(num) < windows.size())
    if (engine::GameObject* w = windows[static_cast<size_t>(num)].get())
      w->SetActive(!w->activeSelf());
  base_.PlayClick();
}

void FriendList::hideFriendModalWindows() {
  for (const auto& window : base_.friends.friendModalWindows) SetActive(window, false);
}

// Only remembers the friend and opens the confirmation; nothing is removed until DeleteFriend
// runs. An index outside the cache leaves the earlier choice untouched.
void FriendList::DeleteFriendNum(int num) {
  const FriendCache& cache = base_.friends;
  if (num < 0 || static_cast<size_t>(num) >= cache.listfriends.size()) return;
  numFriend = num;
  SetText(modalWindowNickname, cache.listNickFriends[static_cast<size_t>(num)]);
  SetActive(MWDeleteFriend, true);
  base_.PlayClick();
}

// The range is checked again because the list may have been rebuilt since the confirmation opened.
void FriendList::DeleteFriend() {
  const FriendCache& cache = base_.friends;
  if (!base_.DBreference || numFriend < 0 ||
      static_cast<size_t>(numFriend) >= cache.listfriends.size())
    return;
  base_.StartTask(
      RemoveFriendship(base_.UserID, cache.listfriends[static_cast<size_t>(numFriend)], numFriend));
}

// The identifiers are copies, since the cache they come from can be cleared while the coroutine
// waits on the database.
engine::Task FriendList::RemoveFriendship(std::string ownID, std::string friendID, int number) {
  engine::log::Info("Удаление друга");
  platform::cloud::Database& db = *base_.DBreference;
  // Each side: every entry naming the other goes, each removal waited for.
  const std::pair<std::string, std::string> sides[] = {{ownID, friendID}, {friendID, ownID}};
  // The player's own record comes first, then the friend's with the roles swapped. If either list
  // cannot be read, the coroutine ends there and the panel is not hidden.
  for (const auto& [record, other] : sides) {
    skyduel::Result<Snapshot> list = co_await db.Get(UserPath(record, kFriends));
    if (!list) {
      engine::log::Warn("friends of {} not read: {}", record, list.error().message);
      co_return;
    }
    for (const Snapshot& entry : list.value().Children()) {
      // The friend's identifier is the entry's value, while removal needs its key, so the entries
      // are searched. The loop does not stop at a match, which clears duplicates too; an entry
      // that is not a string never matches.
      if (entry.AsString() != other) continue;
      skyduel::Status removed = co_await db.Remove(UserPath(record, kFriends, entry.Key()));
      if (!removed)
        engine::log::Warn("friend entry {} not removed: {}", entry.Key(), removed.error().message);
    }
  }

  // The friend is marked as deleted and its panel hidden, but the cache keeps the entry: erasing
  // it would shift later friends away from their panels and button callbacks.
  deleted_.push_back(friendID);
  const auto index = static_cast<size_t>(number);
  SetActive(Panel(index), false);
  FriendCache& cache = base_.friends;
  if (index < cache.listOnlineStatusFriends.size())
    SetText(cache.listOnlineStatusFriends[index], base_.tranlator->StatusOffline());
  if (index < cache.inviteButton.size()) SetActive(cache.inviteButton[index], false);
  base_.online.HideStripPanel(index);
  hideFriendModalWindows();
  // Visible panels are counted instead of cache entries, which still include deleted friends; the
  // invitation appears once the last panel is gone.
  const bool anyLeft = std::any_of(listPanelFriends.begin(), listPanelFriends.end(),
                                   [](const auto& p) { return p && p->activeSelf(); });
  if (!anyLeft) ShowListEnd(0);
}

// Allows vertical scrolling only while the first four panels are all shown. With three friends, or
// after one of those four is deleted, the list stays fixed.
void FriendList::UpdateFriendScroll() {
  engine::ScrollRect* scroll = _FriendScroll.get();
  if (!scroll) return;
  bool full = listPanelFriends.size() >= 4;
  for (size_t i = 0; full && i < 4; ++i)
    full = listPanelFriends[i] && listPanelFriends[i]->activeSelf();
  scroll->vertical = full;
}

}  // namespace game::cloud

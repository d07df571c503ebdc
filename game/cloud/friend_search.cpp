/*
 * Finds players by name or player ID prefix, shows them in a few result slots and sends them
 * friend requests. SearchFriends runs two queries one after the other and passes both results to
 * ShowResults, which skips the player, friends and anyone already shown. The keys in listPlayers
 * follow the slot order, and the profile and invite buttons look their player up there. A counter
 * raised by each search and each reset makes an unfinished search drop its answer.
 */
#include "game/cloud/friend_search.h"

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/task.h"
#include "engine/core/utf8.h"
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

using platform::cloud::QuerySpec;
using platform::cloud::Snapshot;

// Where the top of the friend list sits on the list page: alone, under the
// open search, under one result, under two.
constexpr float kListTopAlone = -330;
// Each result row takes 150: -390 with none, -540 with one and -690 with two, so a change of the
// row height has to be carried through all three.
constexpr float kListTopUnderSearch = -390;
constexpr float kListTopUnderOneResult = -540;
constexpr float kListTopUnderTwoResults = -690;

// Shortens by bytes but cuts at the start of a character, so no UTF-8 sequence is split. The + 1
// lets a character that starts exactly at the limit be the cut, which keeps the full length
// allowed.
std::string Cut(std::string query) {
  if (query.size() <= kLongestQueryBytes) return query;
  query.resize(engine::utf8::PreviousStart(query, kLongestQueryBytes + 1));
  return query;
}

}  // namespace

void FriendSearch::Fields(engine::FieldVisitor& v) {
  v("PanelSearch", PanelSearch);
  v("listSearchNicname", listSearchNicname);
  v("listColorSearchFriends", listColorSearchFriends);
  v("friendFindPanelSkin", friendFindPanelSkin);
  v("friendInput", friendInput);
  v("SearchScroll", SearchScroll);
  v("friendFindSkinId", friendFindSkinId);
  v.Method("FindFriend", [this] { FindFriend(); });
  v.Method("resetSearchFriend", [this] { resetSearchFriend(); });
  v.Method("OpenSearchProfile_0", [this] { OpenSearchProfile(0); });
  v.Method("OpenSearchProfile_1", [this] { OpenSearchProfile(1); });
  v.Method("sentFriendNotification_0", [this] { sentFriendNotification(0); });
  v.Method("sentFriendNotification_1", [this] { sentFriendNotification(1); });
}

void FriendSearch::FindFriend() {
  if (engine::InputField* input = friendInput.get(); input && base_.DBreference && base_.user)
    base_.StartTask(SearchFriends(input->text()));
}

// Moves the top edge and changes the height by the same amount: from -330 to -390 the list loses
// 60, and moving back restores it. The size must be changed first, while the old position is still
// there to subtract; a repeated call with the same top changes nothing.
void FriendSearch::MoveFriendScroll(float top) {
  engine::GameObject* list = base_.friendList.FriendScroll.get();
  auto* rect = list ? list->GetComponent<engine::RectTransform>() : nullptr;
  if (!rect) return;
  rect->sizeDelta.y += top - rect->anchoredPosition.y;
  rect->anchoredPosition.y = top;
}

engine::Task FriendSearch::SearchFriends(std::string searchQuery) {
  engine::Running running(running_);
  // Raised before the length check, so deleting the text down to a too short query also cancels a
  // search still waiting for its answer.
  const int search = ++search_;
  for (const auto& figures : friendFindPanelSkin) HidePilotFigures(figures.get());
  searchQuery = Cut(std::move(searchQuery));
  // The minimum counts characters while the cut above counts bytes, so a short word in a script
  // with two-byte letters is not taken for a longer one.
  if (engine::utf8::Count(searchQuery) < kShortestQuery) {
    SetActive(SearchScroll, false);
    // The invitation comes back only for a player without friends; otherwise the list itself fills
    // the page.
    if (base_.friends.listfriends.empty()) SetActive(base_.friendList.inviteFriendPanel, true);
    MoveFriendScroll(kListTopAlone);
    co_return;
  }
  for (const auto& panel : PanelSearch) SetActive(panel, false);
  SetActive(base_.friendList.inviteFriendPanel, false);
  listPlayers.clear();
  SetActive(SearchScroll, true);
  MoveFriendScroll(kListTopUnderSearch);
  const std::string query = StoredName(searchQuery);

  // The player and the friends are skipped, so ask for that many more than
  // there are slots.
  QuerySpec byName = QuerySpec::Prefix(kUsernameLowercase, LowercaseName(query));
  // With five friends the limit is the slots plus six, so even if the player and all five match,
  // enough strangers remain to fill the slots.
  byName.limit = kSearchSlots + 1 + base_.friends.listfriends.size();
  skyduel::Result<Snapshot> found = co_await base_.DBreference->Query(kUsers, byName);
  if (search != search_) co_return;
  // A failed name query does not end the search; the ID query still gets its chance.
  if (!found)
    engine::log::Warn("search by name: {}", found.error().message);
  else
    ShowResults(found.value());

  // Uses the query without lowering its case, unlike the name search, which runs against a
  // lowercase copy of the names.
  QuerySpec byId = QuerySpec::Prefix(kUserId, query);
  byId.limit = byName.limit;
  found = co_await base_.DBreference->Query(kUsers, byId);
  if (search != search_) co_return;
  if (!found) {
    engine::log::Warn("search by player ID: {}", found.error().message);
    co_return;
  }
  ShowResults(found.value());
}

// Called once per query without clearing listPlayers in between, so ID matches take the slots
// after the name matches, and a player found both ways is shown once.
void FriendSearch::ShowResults(const Snapshot& found) {
  for (const Snapshot& record : found.Children()) {
    PublicProfile profile = ProfileOf(record);
    if (profile.uid.empty() || profile.uid == base_.UserID || base_.friends.Holds(profile.uid) ||
        std::find(listPlayers.begin(), listPlayers.end(), profile.uid) != listPlayers.end())
      continue;
    const size_t slot = listPlayers.size();
    // Leaves the function rather than skipping the record, as no later one could find a free slot
    // either.
    if (slot >= kSearchSlots || slot >= PanelSearch.size()) return;
    listPlayers.push_back(profile.uid);
    MoveFriendScroll(listPlayers.size() == 1 ? kListTopUnderOneResult : kListTopUnderTwoResults);
    ShowProfile(slot < listSearchNicname.size() ? listSearchNicname[slot].get() : nullptr,
                slot < listColorSearchFriends.size() ? listColorSearchFriends[slot].get() : nullptr,
                slot < friendFindPanelSkin.size() ? friendFindPanelSkin[slot].get() : nullptr,
                profile);
    SetActive(PanelSearch[slot], true);
    // With two results this ends up holding the pilot skin of the last one shown.
    friendFindSkinId = profile.personSkin;
  }
}

// Raising the counter keeps a pending query from filling the panels again after they were cleared.
void FriendSearch::resetSearchFriend() {
  ++search_;
  if (engine::InputField* input = friendInput.get()) input->SetText("");
  for (const auto& panel : PanelSearch) SetActive(panel, false);
  SetActive(SearchScroll, false);
  listPlayers.clear();
  MoveFriendScroll(kListTopAlone);
}

// The slot is checked against the results, so a button whose slot holds no player does nothing.
void FriendSearch::OpenSearchProfile(size_t slot) {
  if (slot < listPlayers.size()) base_.friendCard.OpenProfile(listPlayers[slot]);
}

void FriendSearch::sentFriendNotification(size_t slot) {
  if (slot < listPlayers.size() && base_.DBreference && base_.user)
    base_.StartTask(SentFriendNotification(listPlayers[slot], base_.UserID));
}

// The first argument is the recipient's key and the second, despite its name, the sender's. Both
// are copies, so a new search may clear listPlayers while the request is on its way.
engine::Task FriendSearch::SentFriendNotification(std::string _userID,
                                                  std::string _countNotification) {
  engine::Running running(running_);
  const std::string& sender = _countNotification;
  platform::cloud::Database& db = *base_.DBreference;
  const std::string branch = UserPath(_userID, kFriendNotification);
  skyduel::Result<Snapshot> pending = co_await db.Get(branch);
  if (!pending) {
    engine::log::Warn("requests of {} not read: {}", _userID, pending.error().message);
    co_return;
  }
  // Counts as sent when the two are friends already or when a pending entry holds the sender's
  // key.
  bool sent = base_.friends.Holds(_userID);
  for (const Snapshot& entry : pending.value().Children()) sent |= entry.AsString() == sender;
  if (sent) {
    base_.ShowInviteError(base_.tranlator->RequestAlreadySent());
    engine::log::Info("Запрос уже отправлен");
    co_return;
  }
  // Filed under the sender's own player ID, a request never takes the
  // place of another sender's.
  if (!IsPlayerId(base_.clientId)) {
    engine::log::Warn("no player ID of our own yet: the request to {} is not sent", _userID);
    co_return;
  }
  // Set at a key derived from the sender's player ID, instead of a pushed new key, gives each
  // sender one place in the recipient's branch.
  skyduel::Status written = co_await db.Set(branch + "/" + NotificationKey(base_.clientId),
                                            platform::cloud::Value::String(sender));
  if (written) co_return;
  // Other failures are only logged; a refusal by the service is also shown to the player as a
  // request already sent.
  engine::log::Warn("request to {} not written: {}", _userID, written.error().message);
  // The service refuses a second request, and one to a friend, itself.
  if (platform::cloud::IsDenied(written.error()))
    base_.ShowInviteError(base_.tranlator->RequestAlreadySent());
}

}  // namespace game::cloud

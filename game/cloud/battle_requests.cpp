/*
 * Handles calling a friend to a private match, from both ends. The caller's side writes a request
 * if asked, takes a room ticket, sits down in the room named after the caller and waits until the
 * friend joins, the call is cancelled or time runs out. The other side listens for requests
 * addressed to the player, shows a fresh one in a window and joins the sender's room on
 * acceptance. Both sides sit down through SitDown, which also starts listening to the relay.
 * StopListening ends the database and relay subscriptions.
 */
#include "game/cloud/battle_requests.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/device/prefs.h"
#include "engine/scene/string_table.h"
#include "game/cloud/cloud_layout.h"
#include "game/cloud/data_base.h"
#include "game/cloud/menu_objects.h"
#include "game/online/net_vocabulary.h"
#include "game/online/relay_access.h"
#include "game/shell/prefs_keys.h"
#include "game/shell/services.h"
#include "game/text/tranlator.h"
#include "platform/cloud/room_tickets.h"

#include <chrono>
#include <set>

namespace game::cloud {
namespace {

using platform::cloud::QuerySpec;
using platform::cloud::Snapshot;
using platform::cloud::Value;

// A character's position is its digit value in base 64. The characters are in ascending ASCII
// order, so keys of equal length sort as text in the order of their numbers.
constexpr std::string_view kKeyAlphabet =
    "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
constexpr size_t kKeyLength = 20;
// Eight base-64 digits carry 48 bits, which fits an int64 without overflow.
constexpr size_t kKeyTimeDigits = 8;

std::int64_t UnixMillisNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The path is taken by value because the coroutine outlives the caller's temporary string. A
// failed removal is only logged.
engine::Task RemoveMessage(platform::cloud::Database& db, std::string path) {
  skyduel::Status removed = co_await db.Remove(path);
  if (!removed)
    engine::log::Warn("battle request {} not removed: {}", path, removed.error().message);
}

void LogRequest(const std::string& sender) {
  engine::log::Info("Получен запрос в бой от {}", sender);
  engine::log::Info(
      "Вы можете принять или отклонить запрос здесь и выполнить необходимые действия.");
}

}  // namespace

// Reads the creation time from the leading digits of a key. "------0-" followed by twelve valid
// characters gives 1 * 64 + 0 = 64. The remaining characters add nothing to the result but must
// still belong to the alphabet, and a wrong length or character gives no time at all.
std::optional<std::int64_t> PushKeyMillis(std::string_view key) {
  if (key.size() != kKeyLength) return std::nullopt;
  std::int64_t millis = 0;
  for (size_t i = 0; i < kKeyLength; ++i) {
    const size_t digit = kKeyAlphabet.find(key[i]);
    if (digit == std::string_view::npos) return std::nullopt;
    if (i < kKeyTimeDigits) millis = millis * 64 + static_cast<std::int64_t>(digit);
  }
  return millis;
}

void BattleRequests::Fields(engine::FieldVisitor& v) {
  v("roomname", roomname);
  v("modalWindowInvite", modalWindowInvite);
  v("skinInModal", skinInModal);
  v("SenderInvateNick", SenderInvateNick);
  v("confBox", confBox);
  v("confText", confText);
  v("waitingCall", waitingCall);
  v("waitingCallNick", waitingCallNick);
  v.Method("SendBattleRequest", [this](int num) { SendBattleRequest(num); });
  v.Method("SendInviteToMatch", [this](int num) { SendInviteToMatch(num); });
  v.Method("JoinInviteRoom", [this] { JoinInviteRoom(); });
  v.Method("CancelCall", [this] { CancelCall(); });
}

void BattleRequests::SendBattleRequest(int num) {
  Call(num, true);
}

void BattleRequests::SendInviteToMatch(int num) {
  Call(num, false);
}

// Common path of both buttons; `writeRequest` adds the database entry and the confirmation box. A
// friend can be called only with an entry in friendTimers, which ResetTimers creates from the
// friend list, so ids missing there are ignored.
void BattleRequests::Call(int num, bool writeRequest) {
  const FriendCache& friends = base_.friends;
  if (num < 0 || static_cast<size_t>(num) >= friends.listIdFriends.size()) return;
  const size_t i = static_cast<size_t>(num);
  const std::string friendId = friends.listIdFriends[i];
  auto timer = friendTimers.find(friendId);
  if (friendId.empty() || timer == friendTimers.end()) return;
  // True means the interval since the last call to this friend is still running. Other friends
  // have their own entries and can be called meanwhile.
  if (timer->second) {
    base_.ShowInviteError(base_.tranlator->OneRequestPer30Seconds());
    engine::log::Info("Невозможно отправить сообщение. Дождитесь окончания таймера.");
    return;
  }
  if (writeRequest && base_.DBreference) base_.StartTask(WriteRequest(friendId));
  base_.friendList.hideFriendModalWindows();
  JoinOrCreatePrivateRoom(base_.clientId, friendId);
  if (writeRequest) {
    base_.PlayClick();
    Reshow(confBox);
    SetText(confText, base_.tranlator->RequestSentSuccessfully());
  }
  StartTimer(friendId);
  SetText(waitingCallNick, friends.listNickFriends[i]);
  SetActive(waitingCall, true);
  base_.StartTask(WaitForFriend(++call_));
}

// The recipient is held by value across the wait for the push. The sender is the player's own id,
// which the receiving side later uses as the room name.
engine::Task BattleRequests::WriteRequest(std::string recipient) {
  BattleRequest request{base_.clientId, std::move(recipient)};
  skyduel::Result<std::string> sent =
      co_await base_.DBreference->Push(kBattleRequests, Value::Json(ToJson(request)));
  if (!sent)
    engine::log::Warn("Ошибка при отправке запроса в бой: {}", sent.error().message);
  else
    engine::log::Info("Запрос в бой успешно отправлен.");
}

void BattleRequests::JoinOrCreatePrivateRoom(const std::string& userID, const std::string& invite) {
  platform::RelayClient* relay = net::Relay(base_.engine());
  if (!relay) return engine::log::Warn("no relay client: nobody to call");
  // Already in the room: the new ticket lets the next friend in.
  base_.StartTask(SitDown(net::PrivateRoomName(userID), invite,
                          relay->InRoom() ? Seat::AlreadyIn : Seat::Open));
}

// Asks for a ticket and then acts by seat: Open joins or creates the room, Join only joins an
// existing one, and AlreadyIn just presents the new ticket. The ticket must be presented before
// the room is asked for.
engine::Task BattleRequests::SitDown(std::string room, std::string invite, Seat seat) {
  platform::RelayClient* relay = net::Relay(base_.engine());
  if (!relay) co_return;
  // Registers once and before any join, so that the answers to it reach OnPlayerJoined and
  // OnJoinFailed.
  if (!listeningToRelay_) {
    relayListening_ = relay->AddListener(*this);
    listeningToRelay_ = true;
  }
  Services* services = Services::Of(base_.engine());
  if (!services || !services->roomTickets) co_return;
  auto asked = services->roomTickets->Ticket(invite);
  skyduel::Result<std::string> ticket = co_await asked;
  if (!ticket) {
    engine::log::Warn("no room ticket: {}", ticket.error().message);
    // Only a caller who is not yet in a room gives up the call here. With AlreadyIn the room stays
    // as it is, and with Join there is no call of this player's to end.
    if (seat == Seat::Open) EndCall({});
    co_return;
  }
  relay->PresentTicket(std::move(ticket).value());
  if (seat == Seat::Open) relay->JoinOrCreateRoom(room, net::PrivateRoomOptions());
  if (seat == Seat::Join) relay->JoinRoom(room);
}

// Does nothing for an id without an entry or with its interval already running, so two waits are
// not started for one running timer.
void BattleRequests::StartTimer(const std::string& friendUsername) {
  auto timer = friendTimers.find(friendUsername);
  if (timer != friendTimers.end() && !timer->second)
    base_.StartTask(StartMessageTimer(friendUsername));
}

engine::Task BattleRequests::StartMessageTimer(std::string friendUsername) {
  friendTimers[friendUsername] = true;
  co_await engine::Wait(kRequestInterval);
  // The caches may have been rebuilt meanwhile, and the friend gone.
  if (auto timer = friendTimers.find(friendUsername); timer != friendTimers.end())
    timer->second = false;
}

// Rebuilds the entries from the current friend list with every friend free to be called; running
// intervals are forgotten.
void BattleRequests::ResetTimers() {
  friendTimers.clear();
  for (const std::string& id : base_.friends.listIdFriends)
    if (!id.empty()) friendTimers[id] = false;
}

engine::Task BattleRequests::WaitForFriend(std::uint64_t call) {
  co_await engine::Wait(kCallTimeout);
  if (call != call_) co_return;
  platform::RelayClient* relay = net::Relay(base_.engine());
  // A full room means the friend came, so the room is kept and no message is shown.
  if (relay && relay->InRoom() && relay->PlayerCount() >= net::kPlayersPerRoom) co_return;
  EndCall(base_.engine().strings().Lookup("menu_battle.no_answer"));
}

void BattleRequests::CancelCall() {
  EndCall({});
}

// Common end of a call that led to no match: hides the waiting window and leaves the private room.
// An empty message, as on cancelling, shows no error.
void BattleRequests::EndCall(const std::string& message) {
  call_ = 0;
  SetActive(waitingCall, false);
  // InPrivateRoom is true only with a relay client present, so the pointer needs no check of its
  // own. A room without the private prefix is left alone.
  if (InPrivateRoom()) net::Relay(base_.engine())->LeaveRoom();
  if (!message.empty()) base_.ShowInviteError(message);
}

bool BattleRequests::InPrivateRoom() const {
  platform::RelayClient* relay = net::Relay(base_.engine());
  const platform::RoomInfo* room = relay ? relay->CurrentRoom() : nullptr;
  return room && room->name.starts_with(net::kPrivateRoomPrefix);
}

void BattleRequests::OnPlayerJoined(const platform::RelayPlayer&) {
  // The friend sat down: the match starts (SearchMatch); nothing waits any more.
  if (!InPrivateRoom()) return;
  call_ = 0;
  SetActive(waitingCall, false);
}

// A guest joining by invitation usually has no call of their own waiting, so call_ is 0 and the
// failure is only logged.
void BattleRequests::OnJoinFailed(const platform::JoinFailure& failure) {
  if (!failure.message.empty())
    engine::log::Info("the private room was not joined: {}", failure.message);
  if (call_ != 0) EndCall({});
}

// Starts one listener for requests whose recipient is this player; further calls do nothing while
// it is active. The player's id must be known first, since the query is built from it.
void BattleRequests::GetBattleRequestsForPlayer() {
  platform::cloud::Database* db = base_.DBreference;
  if (!db || listener_ || base_.clientId.empty()) return;
  // Kept so that StopListening uses the same database that issued the listener.
  database_ = db;
  listener_ = db->ListenQuery(kBattleRequests,
                              QuerySpec::EqualTo("recipientID", Value::String(base_.clientId)),
                              [this](const skyduel::Result<Snapshot>& change) {
                                HandleBattleRequestsValueChanged(change);
                              });
}

// Runs on each change with the full set of matching requests, not just the new ones. Requests
// already handled are skipped, and each other one is shown if fresh and allowed, then removed. A
// malformed request or an unknown sender sends the whole set to DropAll.
void BattleRequests::HandleBattleRequestsValueChanged(const skyduel::Result<Snapshot>& change) {
  if (!change) {
    engine::log::Warn("Ошибка при получении запросов в бой: {}", change.error().message);
    return;
  }
  const Snapshot& requests = change.value();
  if (requests.ChildrenCount() == 0) return;
  // Zero in this preference means that requests are shown; with another value they are removed
  // without a window.
  const bool take = base_.engine().prefs().GetInt(prefs::kTakeRequests) == 0;
  const std::int64_t now = UnixMillisNow();
  // A request stays in the result until its removal is heard of.
  std::set<std::string> present;
  for (const Snapshot& entry : requests.Children()) present.insert(entry.Key());
  // Keys no longer in the result have been removed for good and are forgotten, which keeps the set
  // from growing.
  std::erase_if(handled_, [&](const std::string& key) { return !present.count(key); });
  for (const Snapshot& entry : requests.Children()) {
    if (handled_.count(entry.Key())) continue;
    std::optional<BattleRequest> request = ParseBattleRequest(entry.JsonText());
    if (!request) return DropAll(requests);
    LogRequest(request->senderID);
    const std::optional<std::int64_t> made = PushKeyMillis(entry.Key());
    // A key without a readable time counts as stale. A time ahead of this device's clock gives a
    // negative age and counts as fresh.
    const bool fresh = made && now - *made <= kRequestMaxAgeMs;
    if (take && fresh) {
      HidePilotFigures(skinInModal.get());
      // Remembered for JoinInviteRoom. If one change brings several fresh requests, each replaces
      // the last, so the window and the room both end up with the final one.
      roomname = request->senderID;
      if (roomname == base_.clientId) return;
      if (!Show(request->senderID)) return DropAll(requests);
    }
    RemoveRequest(entry.Key());
  }
}

// Looks the sender up in the friend cache for the nickname and figure; false means not a cached
// friend, and the window is not opened.
bool BattleRequests::Show(const std::string& sender) {
  const FriendCache& friends = base_.friends;
  for (size_t i = 0; i < friends.listIdFriends.size(); ++i) {
    if (friends.listIdFriends[i] != sender) continue;
    SetText(SenderInvateNick, friends.listNickFriends[i]);
    ShowPilotFigure(skinInModal.get(), friends.friendSkinID[i]);
    SetActive(modalWindowInvite, true);
    return true;
  }
  return false;
}

// Removes every request not yet handled, readable or not, and then loads the friends again, since
// the sender may be missing from the cache.
void BattleRequests::DropAll(const Snapshot& requests) {
  for (const Snapshot& entry : requests.Children()) {
    if (handled_.count(entry.Key())) continue;
    std::optional<BattleRequest> request = ParseBattleRequest(entry.JsonText());
    LogRequest(request ? request->senderID : std::string());
    RemoveRequest(entry.Key());
  }
  base_.StartTask(base_.loading.LoadFriend(base_, base_.DBreference, base_.UserID));
}

void BattleRequests::RemoveRequest(const std::string& key) {
  // Marked before the removal starts, because further changes may still carry the request until
  // the removal takes effect.
  handled_.insert(key);
  base_.StartTask(RemoveMessage(*base_.DBreference, std::string(kBattleRequests) + "/" + key));
}

void BattleRequests::JoinInviteRoom() {
  SetActive(modalWindowInvite, false);
  if (roomname.empty()) return;
  // The room bears the sender's id, the same name the caller's side used. The invite is empty
  // because the guest calls nobody.
  base_.StartTask(SitDown(net::PrivateRoomName(roomname), {}, Seat::Join));
}

// Clears the listener and the relay flag as well, so that GetBattleRequestsForPlayer and SitDown
// can subscribe anew. Calling it without a listener is harmless to the database, which is then not
// touched.
void BattleRequests::StopListening() {
  if (database_ && listener_) database_->StopListening(listener_);
  listener_ = {};
  database_ = nullptr;
  relayListening_.Reset();
  listeningToRelay_ = false;
}

}  // namespace game::cloud

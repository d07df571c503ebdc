#pragma once
// Calling a friend into a private match. The caller sits down in its own
// private room ("room_" + its player ID), with a room ticket from the cloud
// that invites the friend, and drops a battle request for the friend under
// "battleRequests"; the friend's menu listens for requests addressed to it,
// takes each away as soon as it sees it and shows the invitation window
// with the caller's name and pilot. Accepting joins the caller's room with
// the friend's own ticket; from there the room-matching callbacks
// (SearchMatch) start the match on both clients.
//
// One request per friend every 30 seconds. While it waits, the caller sees
// whom it calls and can cancel (leaving the room); nobody joining within a
// minute tells the caller and leaves too. A request older than a minute
// when the menu sees it (it came during a battle) is taken away unseen.

#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/core/task.h"
#include "platform/cloud/database.h"
#include "platform/relay/relay_client.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace engine {
class GameObject;
class Text;
}  // namespace engine

namespace game {
class DataBase;
}

namespace game::cloud {

inline constexpr float kRequestInterval = 30;  // seconds between two calls of one friend
inline constexpr float kCallTimeout = 60;      // seconds the caller waits for its friend
// A request older than this when seen is dropped unseen.
inline constexpr std::int64_t kRequestMaxAgeMs = 60'000;

// The unix milliseconds a generated key was made at; nullopt for a key the
// service did not generate.
std::optional<std::int64_t> PushKeyMillis(std::string_view key);

class BattleRequests final : private platform::RelayListener {
 public:
  explicit BattleRequests(DataBase& base) : base_(base) {}
  ~BattleRequests() override { StopListening(); }
  void Fields(engine::FieldVisitor& v);

  // The invite button of friend panel `num` (and of the online strip).
  void SendBattleRequest(int num);
  // As SendBattleRequest, without a request and without the confirmation.
  void SendInviteToMatch(int num);
  // Outside a room: sits down in "room_" + `userID`, opening it if need be,
  // with a ticket that lets `invite` in (a friend's player ID, or none).
  void JoinOrCreatePrivateRoom(const std::string& userID, const std::string& invite = {});
  void StartTimer(const std::string& friendUsername);
  // Every friend of the caches can be called again at once.
  void ResetTimers();
  // End of menu loading: the requests addressed to the player.
  void GetBattleRequestsForPlayer();
  void HandleBattleRequestsValueChanged(const skyduel::Result<platform::cloud::Snapshot>& change);
  // The invitation window's accept button.
  void JoinInviteRoom();
  // The waiting panel's cancel button: the caller leaves its room.
  void CancelCall();
  void StopListening();

  // Per friend's player ID: true while the 30 seconds after a call run.
  std::map<std::string, bool> friendTimers;
  std::string roomname;  // player ID of the sender of the last request shown
  engine::Ref<engine::GameObject> modalWindowInvite, skinInModal, confBox, waitingCall;
  engine::Ref<engine::Text> SenderInvateNick, confText, waitingCallNick;

 private:
  void Call(int num, bool writeRequest);
  engine::Task WriteRequest(std::string recipient);
  enum class Seat { Open, Join, AlreadyIn };
  // With a fresh ticket: opens (or joins) the room, joins it, or stays.
  engine::Task SitDown(std::string room, std::string invite, Seat seat);
  engine::Task StartMessageTimer(std::string friendUsername);
  engine::Task WaitForFriend(std::uint64_t call);
  void EndCall(const std::string& message);
  // Shows the window for one request; false when the sender is not among the friends.
  bool Show(const std::string& sender);
  void RemoveRequest(const std::string& key);
  void DropAll(const platform::cloud::Snapshot& requests);
  bool InPrivateRoom() const;

  void OnPlayerJoined(const platform::RelayPlayer& player) override;
  void OnJoinFailed(const platform::JoinFailure& failure) override;

  DataBase& base_;
  platform::cloud::Database* database_ = nullptr;  // whose listener this is
  platform::cloud::ListenerId listener_;
  platform::RelayListenerHandle relayListening_;
  bool listeningToRelay_ = false;
  std::set<std::string> handled_;  // requests whose removal is under way
  std::uint64_t call_ = 0;         // the latest call; 0 while none waits
};

}  // namespace game::cloud

/*
 * Finds an opponent through relay callbacks. FindMatch asks for a random room; if none is found,
 * OnJoinFailed has one created and its creator waits there. The joining player goes on from
 * OnRoomJoined, the waiting one from OnPlayerJoined, and both run StartGame. While searching_ is
 * set, a returning connection starts the search again.
 */
#include "game/online/search_match.h"

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/ui/selectable.h"
#include "game/online/net_vocabulary.h"
#include "game/online/relay_access.h"
#include "game/shell/shell.h"

namespace game {
namespace {
constexpr float kLoadBattleDelay = 0.15f;
}

void SearchMatch::Fields(engine::FieldVisitor& v) {
  v("SearchUI", SearchUI);
  v("MenuUI", MenuUI);
  v("StartMenuUI", StartMenuUI);
  v("anim", anim);
  v("cancelButton", cancelButton);
  v.Method("FindMatch", [this] { FindMatch(); });
  v.Method("StopSearch", [this] { StopSearch(); });
}

void SearchMatch::Start() {
  if (platform::RelayClient* relay = net::Relay(engine())) listening_ = relay->AddListener(*this);
}

void SearchMatch::FindMatch() {
  engine::log::Info("Подключение к серверу");
  if (auto* ui = SearchUI.get()) ui->SetActive(true);
  if (auto* ui = MenuUI.get()) ui->SetActive(false);
  if (auto* ui = StartMenuUI.get()) ui->SetActive(false);
  // Set before joining, so that a connection lost during the join is followed by a new attempt in
  // OnConnected.
  searching_ = true;
  JoinRandomRoom();
}

void SearchMatch::JoinRandomRoom() {
  platform::RelayClient* relay = net::Relay(engine());
  if (!relay) return engine::log::Warn("no relay client: nobody to meet");
  relay->JoinRandomRoom();
  engine::log::Info("Searching for a Game");
}

void SearchMatch::OnDisconnected(const std::string&) {
  if (!searching_) return;
  engine::log::Info("the relay went away while searching; searching again once it is back");
  // OnPlayerJoined may have switched the button off; back in the search, the player must be able
  // to cancel.
  if (auto* button = cancelButton.get()) button->interactable = true;
}

void SearchMatch::OnConnected() {
  if (searching_) JoinRandomRoom();
}

void SearchMatch::OnJoinFailed(const platform::JoinFailure& failure) {
  // Only a random join that found no room may lead to MakeRoom. If other operations got through, a
  // failing room creation could call it again and again.
  if (failure.operation != platform::RoomOperation::JoinRandom ||
      failure.error != platform::JoinError::NoRoomFound) {
    // Reported and left: the search panel stays until the player cancels.
    return engine::log::Warn("joining a room failed: {}", failure.message);
  }
  engine::log::Info("Could Find Room - Creating a Room");
  MakeRoom();
}

void SearchMatch::MakeRoom() {
  net::Relay(engine())->CreateRoom(net::RandomRoomName(engine().random()),
                                   net::RandomRoomOptions());
  engine::log::Info("Room Created, waiting for another player");
}

void SearchMatch::OnRoomJoined(const platform::RoomInfo&) {
  // The creator enters its room as master and has nobody to play yet, so its start is left to
  // OnPlayerJoined.
  if (!net::Relay(engine())->IsMasterClient()) StartTask(StartGame());
}

void SearchMatch::OnPlayerJoined(const platform::RelayPlayer&) {
  platform::RelayClient* relay = net::Relay(engine());
  engine::log::Info("{}/2 Starting game", relay->PlayerCount());
  relay->SetAutomaticallySyncScene(true);
  StartTask(StartGame());
  if (auto* button = cancelButton.get()) button->interactable = false;
}

engine::Task SearchMatch::StartGame() {
  platform::RelayClient* relay = net::Relay(engine());
  // The room must hold exactly kPlayersPerRoom when the task begins; otherwise it ends here and
  // searching_ keeps its value.
  if (!relay->InRoom() || relay->PlayerCount() != net::kPlayersPerRoom) co_return;
  if (auto* a = anim.get()) a->SetTrigger("LoadBattle");
  co_await engine::Wait(kLoadBattleDelay);
  searching_ = false;
  net::LoadLevel(engine(), kSceneOnlineBattle);
}

void SearchMatch::StopSearch() {
  // Cleared before LeaveRoom, so that a connection event following the leave does not start
  // another search.
  searching_ = false;
  if (platform::RelayClient* relay = net::Relay(engine()); relay && relay->InRoom())
    relay->LeaveRoom();
  if (auto* ui = SearchUI.get()) ui->SetActive(false);
  if (auto* ui = MenuUI.get()) ui->SetActive(true);
  engine::log::Info("Выход с сервера");
  engine::log::Info("Stopped, Back to menu");
}

}  // namespace game

#pragma once
// Random matchmaking in the menu: join any open room, or open one and wait
// as its master; once two players sit in it, both load the battle. A search
// outlives the relay connection: when the relay comes back (the menu
// reconnects), the search starts again, since the room it waited in is gone.

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/task.h"
#include "platform/relay/relay_client.h"

namespace engine {
class Animator;
class Button;
}  // namespace engine

namespace game {

class SearchMatch final : public engine::Component, private platform::RelayListener {
 public:
  static constexpr std::string_view kTypeName = "SearchMatch";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Start() override;

  engine::Ref<engine::GameObject> SearchUI, MenuUI, StartMenuUI;
  engine::Ref<engine::Animator> anim;
  engine::Ref<engine::Button> cancelButton;

  void FindMatch();
  void StopSearch();

 private:
  void OnConnected() override;
  void OnDisconnected(const std::string& reason) override;
  void OnJoinFailed(const platform::JoinFailure& failure) override;
  void OnRoomJoined(const platform::RoomInfo& room) override;
  void OnPlayerJoined(const platform::RelayPlayer& player) override;

  void MakeRoom();
  engine::Task StartGame();

  void JoinRandomRoom();

  platform::RelayListenerHandle listening_;
  bool searching_ = false;  // from FindMatch until cancelled or the battle loads
};

}  // namespace game

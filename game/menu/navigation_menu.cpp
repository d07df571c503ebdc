#include "game/menu/navigation_menu.h"

#include "game/online/relay_access.h"
#include "platform/relay/relay_client.h"

namespace game {

void NavigationMenu::Start() {
  Instance.Set(this);
  if (platform::RelayClient* relay = net::Relay(engine()); relay && relay->InRoom())
    relay->LeaveRoom();
}

void NavigationMenu::Update() {
  platform::RelayClient* relay = net::Relay(engine());
  if (relay && relay->State() == platform::ConnectionState::Disconnected)
    net::ConnectRelay(engine());
}

}  // namespace game

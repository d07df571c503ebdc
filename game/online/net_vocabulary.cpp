/*
 * Builds the room names, room options and relay nicknames from the constants of the header. A
 * nickname gets its random suffix in one function and loses it in another, so both depend on the
 * "-" between them.
 */
#include "game/online/net_vocabulary.h"

#include "engine/core/random.h"

#include <fmt/format.h>

#include <limits>

namespace game::net {

std::string RandomRoomName(engine::Random& random) {
  // The upper bound of Range is exclusive, so the + 1 lets 4999 itself be drawn.
  return std::string(kRandomRoomPrefix) + std::to_string(random.Range(0, kRandomRoomMaxNumber + 1));
}

std::string PrivateRoomName(std::string_view playerId) {
  return std::string(kPrivateRoomPrefix) + std::string(playerId);
}

platform::RoomOptions RandomRoomOptions() {
  platform::RoomOptions o;
  o.visible = true;
  o.open = true;
  o.maxPlayers = kPlayersPerRoom;
  return o;
}

platform::RoomOptions PrivateRoomOptions() {
  platform::RoomOptions o = RandomRoomOptions();
  o.visible = false;
  return o;
}

std::string RelayNickname(std::string_view storedNickName, engine::Random& random) {
  int number = random.Range(0, std::numeric_limits<int>::max());  // [0, 2147483646]
  std::string base = storedNickName.empty() ? "User" : std::string(storedNickName);
  // Pads to at least eight digits: 42 gives "User-00000042", while a ten-digit number stays whole.
  return fmt::format("{}-{:08d}", base, number);
}

std::string ShownNickname(std::string_view relayNickname) {
  // Without a "-", find returns npos and substr keeps the whole name; a stored name with its own
  // "-" is cut there, so "Ace-One-00000042" shows "Ace".
  return std::string(relayNickname.substr(0, relayNickname.find('-')));
}

}  // namespace game::net

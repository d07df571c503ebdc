#pragma once
// Everything the two clients of an online match must agree on: room names
// and options, the relay nickname, object names and remote call names.

#include "platform/relay/relay_types.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace engine {
class Random;
}

namespace game::net {

// Rooms.
inline constexpr std::string_view kRandomRoomPrefix = "RoomName_";
inline constexpr int kRandomRoomMaxNumber = 4999;
inline constexpr std::string_view kPrivateRoomPrefix = "room_";
inline constexpr int kPlayersPerRoom = 2;

std::string RandomRoomName(engine::Random& random);
// The inviting player's room, by its eight-digit player ID.
std::string PrivateRoomName(std::string_view playerId);
platform::RoomOptions RandomRoomOptions();
platform::RoomOptions PrivateRoomOptions();

// The relay nickname: the stored "NickName" (or "User") plus "-" plus a
// random number of at least eight digits.
std::string RelayNickname(std::string_view storedNickName, engine::Random& random);
// The part of a relay nickname before its first "-".
std::string ShownNickname(std::string_view relayNickname);

// Networked objects.
inline constexpr const char* kGhost = "GhostPerson";
inline constexpr const char* kPlaneBlue = "Plane_allSkin(blue)";
inline constexpr const char* kPlaneRed = "Plane_allSkin(red)";
inline constexpr const char* kPilotBlue = "All_skins(blue)";
inline constexpr const char* kPilotRed = "All_skins(red)";
inline constexpr const char* kShadowBlue = "Shadow(blue)";
inline constexpr const char* kShadowRed = "Shadow(red)";

// Remote calls on the match controller's scene identity.
inline constexpr const char* kSetLeftPlayerName = "SetLeftPlayerName";
inline constexpr const char* kSetLeftPlayerID = "SetLeftPlayerID";
inline constexpr const char* kSetLeftCountPersonSkinID = "SetLeftCountPersonSkinID";
inline constexpr const char* kSetLeftCountPlaneSkinID = "SetLeftCountPlaneSkinID";
inline constexpr const char* kSetLeftPilotLook = "SetLeftPilotLook";  // see pilot_look_call.h
inline constexpr const char* kSetRightPlayerName = "SetRightPlayerName";
inline constexpr const char* kSetRightPlayerID = "SetRightPlayerID";
inline constexpr const char* kSetRightCountPersonSkinID = "SetRightCountPersonSkinID";
inline constexpr const char* kSetRightCountPlaneSkinID = "SetRightCountPlaneSkinID";
inline constexpr const char* kSetRightPilotLook = "SetRightPilotLook";

// Remote calls on a plane.
inline constexpr const char* kSetTransparencyPlanes = "setTransparencyPlanes";
inline constexpr const char* kReduceHealth = "ReduceHealth";  // int damage; also on a pilot
// The damage of a "ReduceHealth" as received: nothing below none, and no
// more than a whole plane's health, whatever a peer sends.
inline int DamageFrom(int sent) {
  return std::clamp(sent, 0, 3);
}
inline constexpr const char* kDead = "Dead";
inline constexpr const char* kSetScoreRPC = "SetScoreRPC";  // int: the sender's team
inline constexpr const char* kRespawn = "Respawn";
inline constexpr const char* kShowPersonInCabin1 = "ShowPersonInCabin_1";
inline constexpr const char* kShowPersonInCabin2 = "ShowPersonInCabin_2";
inline constexpr const char* kShowPersonInCabin = "ShowPersonInCabin";
inline constexpr const char* kHidePersonInCabin = "HidePersonInCabin";
inline constexpr const char* kHidePlane = "HidePlane";

// Remote calls on a pilot and its parachute sub-object.
inline constexpr const char* kShowPersonSkin = "ShowPersonSkin";
inline constexpr const char* kOpenParachute = "OpenParachute";
inline constexpr const char* kCloseParachute = "CloseParachute";
inline constexpr const char* kShotInParachute = "ShotInParachute";
inline constexpr const char* kCloseParachuteWithShot = "CloseParachuteWithShot";

// Remote calls on a ghost and on a bullet.
inline constexpr const char* kDestroyGhost = "DestroyGhost";
inline constexpr const char* kDestroyObject = "DestroyObject";
inline constexpr const char* kDestroyObjectByTime = "DestroyObjectByTime";

}  // namespace game::net

#pragma once
// The games service's part of the cloud protocol. Its player is the player
// signed in on the connection; every request after sign-in names that
// player again, so a request made for someone who has since signed out is
// refused rather than applied to whoever is signed in now.
//
//   gamesSignIn        {}                             {"playerId", "displayName"}
//   gamesUnlock        {"player", "achievement"}      {"newlyUnlocked": bool}
//   gamesAchievements  {"player"}                     {"unlocked": [id, ...]}
//   gamesOpen          {"player", "name"}             saved game
//   gamesCommit        {"player", "name", "revision", "data", "playedTime", "description"}
//                                                     saved game, with "conflict": bool
//   gamesRead          {"player", "name"}             {"name", "revision", "data"}
//
// A saved game is {"name", "revision", "playedTime", "description",
// "modified", "size"}. "data" is the bytes in standard base64, "playedTime"
// whole milliseconds, "modified" unix seconds. Opening a name that holds
// nothing yet gives an empty saved game of revision 0. A commit names the
// revision it was opened at; when another commit came first, the two are
// kept as conflicting versions and the next open keeps the one with the
// longer played time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "services/protocol/common/result.h"

namespace skyduel::cloud {

enum class Op;

inline constexpr std::size_t kMaxPlayerIdBytes = 128;
inline constexpr std::size_t kMaxAchievementIdBytes = 64;
// Names are 1..100 of A-Z a-z 0-9 - . _ ~
inline constexpr std::size_t kMaxSavedGameNameBytes = 100;
inline constexpr std::size_t kMaxSavedGameBytes = 32 * 1024;
inline constexpr std::size_t kMaxSavedGameDescriptionBytes = 256;
inline constexpr std::size_t kMaxSavedGamesPerPlayer = 10;
// A hundred years.
inline constexpr std::uint64_t kMaxPlayedTimeMs = 100ull * 365 * 24 * 3600 * 1000;

namespace kind {
// The request names a games-service player who is not the one signed in.
inline constexpr const char* kGamesSignInRequired = "games-sign-in-required";
inline constexpr const char* kUnknownAchievement = "unknown-achievement";
inline constexpr const char* kSavedGameLimit = "saved-game-limit";
}  // namespace kind

struct GamesArgs {
  std::string player;
  std::string achievement;
  std::string name;
  std::uint64_t revision = 0;
  std::string data;  // base64, as sent
  std::uint64_t playedTimeMs = 0;
  std::string description;
};

bool IsSavedGameName(std::string_view name);
// Checks and reads the fields of a games-service request.
Status ReadGamesFields(const nlohmann::json& j, Op op, GamesArgs& out);

}  // namespace skyduel::cloud

/*
 * Reads the fields of games-service requests from a parsed JSON object into one GamesArgs. The
 * player comes first for everything but sign-in, then the operation decides which further fields
 * are read. The first failed check ends the read with its error, so the output is complete only
 * after Ok.
 */
#include "services/protocol/cloud/games_service_messages.h"

#include <algorithm>

#include "services/protocol/cloud/message.h"
#include "services/protocol/cloud/request_fields.h"

namespace skyduel::cloud {
namespace {

// Standard base64 of kMaxSavedGameBytes, with padding.
constexpr std::size_t kMaxSavedGameTextBytes = (kMaxSavedGameBytes + 2) / 3 * 4;

Status ReadName(const Json& j, GamesArgs& out) {
  if (auto s = RequiredString(j, "name", out.name, kMaxSavedGameNameBytes); !s) return s;
  if (!IsSavedGameName(out.name))
    return BadRequest("'name' is 1 to 100 of the letters A-Z a-z 0-9 - . _ ~");
  return Ok{};
}

// Only type and length of the data are checked, and it stays base64 text. The bound is in
// characters: 32768 bytes give (32768 + 2) / 3 * 4 = 43692.
Status ReadCommit(const Json& j, GamesArgs& out) {
  if (auto s = ReadName(j, out); !s) return s;
  if (auto s = RequiredUnsigned(j, "revision", out.revision, UINT64_MAX); !s) return s;
  if (auto s = RequiredString(j, "data", out.data, kMaxSavedGameTextBytes); !s) return s;
  if (auto s = RequiredUnsigned(j, "playedTime", out.playedTimeMs, kMaxPlayedTimeMs); !s) return s;
  return RequiredString(j, "description", out.description, kMaxSavedGameDescriptionBytes);
}

}  // namespace

bool IsSavedGameName(std::string_view name) {
  if (name.empty() || name.size() > kMaxSavedGameNameBytes) return false;
  // Explicit ranges keep the answer independent of the locale, and every byte of a multi-byte
  // UTF-8 character fails them.
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
  });
}

Status ReadGamesFields(const Json& j, Op op, GamesArgs& out) {
  // Sign-in returns first because its answer is what tells the client the player id.
  if (op == Op::GamesSignIn) return Ok{};
  if (auto s = RequiredString(j, "player", out.player, kMaxPlayerIdBytes); !s) return s;
  switch (op) {
    case Op::GamesUnlock:
      return RequiredString(j, "achievement", out.achievement, kMaxAchievementIdBytes);
    case Op::GamesOpen:
    case Op::GamesRead:
      return ReadName(j, out);
    case Op::GamesCommit:
      return ReadCommit(j, out);
    default:
      return Ok{};  // gamesAchievements takes only the player
  }
}

}  // namespace skyduel::cloud

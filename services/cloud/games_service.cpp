/*
 * Answers a signed-in player's requests for achievements and saved games, keeping both in the
 * realtime tree. Handle checks who is asking, then passes the request to a method that reads the
 * stored value and either answers from it or computes a replacement. A replacement is written
 * together with the value it was computed from, plus a callback that runs the method again from
 * its read. A saved game carries a revision: a commit naming an outdated one is kept beside the
 * current version as a conflict, and the next open settles it.
 */
#include "services/cloud/games_service.h"

#include <sodium.h>

#include <algorithm>
#include <cassert>
#include <ctime>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "services/cloud/text_file.h"
#include "services/protocol/cloud/error_kinds.h"

namespace skyduel::embedded {
extern const char kGamesServiceAchievements[];
}

namespace skyduel::cloud {
namespace {

// Root of the branch: achievements lie under gamesService/(uid)/achievements/(id), saved games
// under gamesService/(uid)/savedGames/(key).
constexpr const char* kGames = "gamesService";
constexpr std::size_t kMaxAchievements = 200;

// Whole seconds, unlike the played time, which commits give in milliseconds.
std::int64_t Now() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

// Escapes dots so that a name can serve as a tree key: "slot.1" is filed as "slot%2E1". The
// unescaped name is stored inside the record.
std::string SavedGameKey(const std::string& name) {
  std::string key;
  for (char c : name) key += c == '.' ? std::string("%2E") : std::string(1, c);
  return key;
}

// The byte count of standard base64 text; nullopt when it is not that.
std::optional<std::size_t> DecodedSize(const std::string& text) {
  // Four characters decode to three bytes; the extra 3 cover what the division drops and keep the
  // buffer from being empty. Ten characters give 10 / 4 * 3 + 3 = 9 bytes.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, sodium reports success even when it stops early at a foreign character,
  // so the end must also be compared with the text's. Padding is required: "QUI=" counts 2 bytes,
  // "QUI" is refused.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  return length;
}

std::uint64_t PlayedTime(const Json& version) {
  return UnsignedMember(version, "playedTime");
}

// The fields a version carries, from `from`.
Json Version(const Json& from) {
  // Copies these four fields only, so a name, revision or nested conflict in the source is left
  // behind.
  return Json{{"playedTime", PlayedTime(from)},
              {"description", StringMember(from, "description")},
              {"modified", IntegerMember(from, "modified")},
              {"data", StringMember(from, "data")}};
}

Json Metadata(const std::string& name, const Json& saved) {
  // Describes a version without its data; the size is that of the decoded bytes, and 0 if the data
  // does not decode.
  return Json{{"name", name},
              {"revision", UnsignedMember(saved, "revision")},
              {"playedTime", PlayedTime(saved)},
              {"description", StringMember(saved, "description")},
              {"modified", IntegerMember(saved, "modified")},
              {"size", DecodedSize(StringMember(saved, "data")).value_or(0)}};
}

// A null conflict leaves the member out, so its presence alone marks a saved game as unsettled.
Json Stored(const std::string& name, std::uint64_t revision, Json version, Json conflict) {
  version["name"] = name;
  version["revision"] = revision;
  if (!conflict.is_null()) version["conflict"] = std::move(conflict);
  return version;
}

}  // namespace

std::vector<std::string> GamesServiceSettings::DefaultAchievements() {
  auto ids = ParseAchievements(embedded::kGamesServiceAchievements);
  // With NDEBUG the assert vanishes and a bad list becomes an empty one, which makes Unlock refuse
  // every achievement.
  assert(ids.ok() && "games_service_achievements.json is checked by the tests");
  return ids.ok() ? std::move(ids).value() : std::vector<std::string>{};
}

Result<std::vector<std::string>> ParseAchievements(const std::string& text) {
  Json j = Json::parse(text, nullptr, false);
  Json list = Member(j, "achievements");
  if (!list.is_array() || list.empty() || list.size() > kMaxAchievements)
    return MakeError(
        kind::kBadRequest,
        fmt::format("achievements: {{\"achievements\": [1 to {} identifiers]}} expected",
                    kMaxAchievements));
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& id : list) {
    // The string test must come first, because get_ref throws on another type. Identifiers must be
    // valid keys since Unlock uses them as the last part of a path.
    if (!id.is_string() || id.get_ref<const std::string&>().size() > kMaxAchievementIdBytes ||
        !ValidateKey(id.get_ref<const std::string&>()))
      return MakeError(kind::kBadRequest,
                       fmt::format("achievements: {} is not an identifier", id.dump()));
    if (!seen.insert(id.get<std::string>()).second)
      return MakeError(kind::kBadRequest, fmt::format("achievements: {} listed twice", id.dump()));
    out.push_back(id.get<std::string>());
  }
  return out;
}

Result<std::vector<std::string>> LoadAchievementsFile(const std::string& file) {
  auto text = ReadTextFile(file);
  if (!text) return text.error();
  auto ids = ParseAchievements(text.value());
  if (!ids) return MakeError(ids.error().kind, file + ": " + ids.error().message);
  return ids;
}

GamesService::GamesService(Database& database, GamesServiceSettings settings)
    : database_(database), settings_(std::move(settings)) {}

void GamesService::Handle(const Identity& who, const Request& r, Answer answer) {
  // Nothing leaves that rests on a write not yet durable.
  answer = WhenDurable(database_, std::move(answer));
  if (who.uid.empty()) {
    answer(
        MakeError(kind::kGamesSignInRequired, "the games service's player is the signed-in one"));
    return;
  }
  // Sign-in comes before the player check because its answer is what tells the client its player
  // ID.
  if (r.op == Op::GamesSignIn) {
    answer(SignIn(who.uid));
    return;
  }
  // Stops a request made for one player from acting on another's record after the account has
  // changed.
  if (r.games.player != who.uid) {
    answer(MakeError(kind::kGamesSignInRequired, "another player is signed in now"));
    return;
  }
  switch (r.op) {
    case Op::GamesUnlock:
      Unlock(who.uid, r.games.achievement, std::move(answer), 0);
      return;
    case Op::GamesAchievements:
      answer(Unlocked(who.uid));
      return;
    case Op::GamesOpen:
      Open(who.uid, r.games.name, std::move(answer), 0);
      return;
    case Op::GamesCommit:
      Commit(who.uid, r.games, std::move(answer), 0);
      return;
    case Op::GamesRead:
      answer(ReadData(who.uid, r.games.name));
      return;
    default:
      answer(MakeError(kind::kUnknownOp, "not a games-service operation"));
      return;
  }
}

Json GamesService::SignIn(const std::string& uid) const {
  Json stored = ReadAsService(database_, {"users", uid, "username"});
  std::string name = stored.is_string() ? stored.get<std::string>() : std::string();
  std::replace(name.begin(), name.end(), '_', ' ');
  return Json{{"playerId", uid}, {"displayName", name}};
}

void GamesService::Unlock(const std::string& uid, const std::string& achievement, Answer answer,
                          int attempt) {
  const auto& known = settings_.achievements;
  if (std::find(known.begin(), known.end(), achievement) == known.end()) {
    answer(MakeError(kind::kUnknownAchievement, "'" + achievement + "' is not an achievement"));
    return;
  }
  Path path{kGames, uid, "achievements", achievement};
  // An achievement already held is answered without a write, so the time of its first unlocking
  // stays.
  if (!ReadAsService(database_, path).is_null()) {
    answer(Json{{"newlyUnlocked", false}});
    return;
  }
  // Expects nothing at the path. If another unlock got there first, a rerun finds its value and
  // answers false above. The callback holds a bare pointer to the service, which must outlive the
  // write.
  WriteAsService(database_, {Swap(path, Json(), Now())}, Json{{"newlyUnlocked", true}},
                 std::move(answer), attempt, [this, uid, achievement](Answer a, int n) {
                   Unlock(uid, achievement, std::move(a), n);
                 });
}

Json GamesService::Unlocked(const std::string& uid) const {
  Json held = ReadAsService(database_, {kGames, uid, "achievements"});
  Json list = Json::array();
  // Walking the configured list gives its order and leaves out stored identifiers that are no
  // longer configured.
  for (const auto& id : settings_.achievements)
    if (!Member(held, id.c_str()).is_null()) list.push_back(id);
  return Json{{"unlocked", std::move(list)}};
}

void GamesService::Open(const std::string& uid, const std::string& name, Answer answer,
                        int attempt) {
  Path path{kGames, uid, "savedGames", SavedGameKey(name)};
  Json saved = ReadAsService(database_, path);
  Json conflict = Member(saved, "conflict");
  if (conflict.is_null()) {
    answer(Metadata(name, saved));
    return;
  }
  // Of two versions the longer played one stays; a tie keeps the current.
  const Json& winner = PlayedTime(conflict) > PlayedTime(saved) ? conflict : saved;
  // The revision rises even if the current version wins. A conflict at revision 4 is settled as 5,
  // so a commit still naming 4 counts as late.
  Json resolved = Stored(name, UnsignedMember(saved, "revision") + 1, Version(winner), Json());
  Json opened = Metadata(name, resolved);
  WriteAsService(database_, {Swap(path, saved, std::move(resolved))}, std::move(opened),
                 std::move(answer), attempt,
                 [this, uid, name](Answer a, int n) { Open(uid, name, std::move(a), n); });
}

void GamesService::Commit(const std::string& uid, const GamesArgs& args, Answer answer,
                          int attempt) {
  // The limit applies to the decoded bytes, not to the longer base64 text.
  auto size = DecodedSize(args.data);
  if (!size || *size > kMaxSavedGameBytes) {
    answer(MakeError(
        kind::kBadRequest,
        fmt::format("'data' must be standard base64 of at most {} bytes", kMaxSavedGameBytes)));
    return;
  }
  Path path{kGames, uid, "savedGames", SavedGameKey(args.name)};
  Json saved = ReadAsService(database_, path);
  Json version = {{"playedTime", args.playedTimeMs},
                  {"description", args.description},
                  {"modified", Now()},
                  {"data", args.data}};
  Json next;
  bool conflict = false;
  if (!saved.is_object()) {  // nothing yet (or what no commit wrote, replaced)
    // Only a new name counts against the limit; a player who has reached it can still commit to
    // existing games.
    Json all = ReadAsService(database_, {kGames, uid, "savedGames"});
    if (saved.is_null() && all.is_object() && all.size() >= kMaxSavedGamesPerPlayer) {
      answer(MakeError(kind::kSavedGameLimit, fmt::format("a player keeps at most {} saved games",
                                                          kMaxSavedGamesPerPlayer)));
      return;
    }
    // A first commit gets revision 1, whatever revision the request named.
    next = Stored(args.name, 1, std::move(version), Json());
  } else if (args.revision == UnsignedMember(saved, "revision")) {
    // A late commit leaves the revision alone, so an up-to-date one may still meet a pending
    // conflict. It replaces the current version and carries the conflict along for the next open.
    Json pending = Member(saved, "conflict");
    conflict = !pending.is_null();
    next = Stored(args.name, args.revision + 1, std::move(version), std::move(pending));
  } else {
    // Another commit came first: both are kept until the next open. Of two
    // late commits only the longer played one can win, so only it is kept.
    Json pending = Member(saved, "conflict");
    if (pending.is_null() || PlayedTime(version) > PlayedTime(pending))
      pending = std::move(version);
    conflict = true;
    // The current version and its revision stay as they are. With 5 stored, a commit naming 4
    // changes only the conflict, and its answer describes revision 5.
    next = saved;
    next["conflict"] = std::move(pending);
  }
  // Built before the record is moved into the write. The answer's conflict is a flag, whereas the
  // stored one is a whole version.
  Json result = Metadata(args.name, next);
  result["conflict"] = conflict;
  WriteAsService(database_, {Swap(path, saved, std::move(next))}, std::move(result),
                 std::move(answer), attempt,
                 [this, uid, args](Answer a, int n) { Commit(uid, args, std::move(a), n); });
}

Json GamesService::ReadData(const std::string& uid, const std::string& name) const {
  // Gives the current version's data only; a pending conflict is not mentioned here.
  Json saved = ReadAsService(database_, {kGames, uid, "savedGames", SavedGameKey(name)});
  return Json{{"name", name},
              {"revision", UnsignedMember(saved, "revision")},
              {"data", StringMember(saved, "data")}};
}

}  // namespace skyduel::cloud

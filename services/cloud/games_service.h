#pragma once
// The desktop's games service: achievements reported as complete and saved
// games, for the player signed in on the connection. Its records live in the
// tree under "gamesService"/(uid), where only the operator reads:
//
//   "achievements"/(id)  unix seconds of the first report
//   "savedGames"/(key)   {"name", "revision", "playedTime", "description",
//                         "modified", "data", "conflict"?: the same without
//                         "name" and "revision"}
//
// A saved game's key is its name with "." written "%2E" (names never hold
// "%"). A commit on a revision another commit has passed is kept beside the
// current version as its conflict; the next open keeps whichever of the two
// was played longer.

#include <functional>
#include <string>
#include <vector>

#include "services/cloud/database.h"
#include "services/cloud/service_records.h"

namespace skyduel::cloud {

struct GamesServiceSettings {
  // The achievement identifiers the service accepts.
  std::vector<std::string> achievements = DefaultAchievements();

  static std::vector<std::string> DefaultAchievements();
};

// {"achievements": [id, ...]}: 1 to 200 distinct identifiers, each a key of
// at most kMaxAchievementIdBytes.
Result<std::vector<std::string>> ParseAchievements(const std::string& text);
Result<std::vector<std::string>> LoadAchievementsFile(const std::string& file);

class GamesService {
 public:
  using Answer = ServiceAnswer;

  GamesService(Database& database, GamesServiceSettings settings);

  // One games-service request from `who`; `answer` runs once, on the
  // calling thread or on the database's committer.
  void Handle(const Identity& who, const Request& request, Answer answer);

 private:
  Json SignIn(const std::string& uid) const;
  void Unlock(const std::string& uid, const std::string& achievement, Answer answer, int attempt);
  Json Unlocked(const std::string& uid) const;
  void Open(const std::string& uid, const std::string& name, Answer answer, int attempt);
  void Commit(const std::string& uid, const GamesArgs& args, Answer answer, int attempt);
  Json ReadData(const std::string& uid, const std::string& name) const;

  Database& database_;
  GamesServiceSettings settings_;
};

}  // namespace skyduel::cloud

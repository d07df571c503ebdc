#pragma once
// The platform's games service as the game uses it: configured, initialised
// and activated, then the player is authenticated for the application run;
// achievements are reported as complete and saved games are opened by name
// (conflicts resolved in favour of the longest played version), committed
// with their bytes, played time and description, and read back.
//
// On the desktop the service is skyduel-cloud's and its player is the
// player signed in to the game: the player's achievements and saves follow
// the game account to every machine, and no second account is asked for.
// So no prompt is ever shown here; SignInMode is kept for the phone's
// service, whose account is the phone's own. Every result is an
// engine::Future completed on the main loop.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/future.h"
#include "platform/cloud/connection.h"
#include "services/protocol/common/result.h"

namespace platform::gameservice {

struct ClientConfiguration {
  bool savedGames = false;
};

enum class SignInMode { NoPrompt, CanPromptOnce };

struct Player {
  std::string id;
  std::string displayName;
};

struct SavedGame {
  std::string filename;
  std::uint64_t revision = 0;  // what a commit of this opened game names
  std::chrono::milliseconds totalTimePlayed{0};
  std::string description;
  std::int64_t lastModified = 0;  // unix seconds
  std::size_t size = 0;           // bytes of data
};

struct SavedGameUpdate {
  std::chrono::milliseconds playedTime{0};
  std::string description;
};

// The outcomes the game's callbacks tell apart.
enum class RequestStatus { Success, AuthenticationError, BadInputError, InternalError };
RequestStatus StatusOf(const skyduel::Error& error);

class GamesService {
 public:
  // `connection` must outlive this object.
  explicit GamesService(cloud::Connection& connection);
  ~GamesService();

  void Initialize(ClientConfiguration configuration);
  // Makes this the games service the game talks to; authentication needs
  // it.
  void Activate();
  engine::Future<skyduel::Result<Player>> Authenticate(SignInMode mode);
  bool IsAuthenticated() const;
  void SignOut();

  // 100 or more reports the achievement complete; reporting it again
  // changes nothing.
  engine::Future<skyduel::Status> ReportProgress(const std::string& achievementId, double progress);
  // The identifiers completed so far.
  engine::Future<skyduel::Result<std::vector<std::string>>> LoadAchievements();

  // Saved games need ClientConfiguration::savedGames. A name holding
  // nothing yet opens as an empty saved game.
  engine::Future<skyduel::Result<SavedGame>> OpenWithAutomaticConflictResolution(
      const std::string& filename);
  engine::Future<skyduel::Result<SavedGame>> CommitUpdate(const SavedGame& game,
                                                          const SavedGameUpdate& update,
                                                          const std::vector<std::uint8_t>& data);
  engine::Future<skyduel::Result<std::vector<std::uint8_t>>> ReadBinaryData(const SavedGame& game);

 private:
  struct State;
  struct Access;
  std::shared_ptr<State> state_;
};

}  // namespace platform::gameservice

#pragma once
// Loads the player's own profile into the menu's DataBase: the statistics,
// the chosen skins and the player ID, the bought skins, the crafted planes,
// the name and the balances. A branch found missing gets its defaults; a
// read that failed leaves its screen as it was and is never taken for a
// missing branch.

#include "engine/core/task.h"
#include "game/cloud/statistics.h"

#include <string>

namespace game {
class DataBase;
}
namespace platform::cloud {
class Snapshot;
}

namespace game::cloud {

class ProfileLoader {
 public:
  explicit ProfileLoader(DataBase& base) : base_(base) {}

  // Four reads, each stage skipped alone when its read fails.
  engine::Task GetUserData(std::string userID);
  engine::Task GetUsername(std::string userID);
  engine::Task GetCurrency(std::string userID);
  // One of the three is still reading.
  bool busy() const { return running_ > 0; }

 private:
  // Each stage of GetUserData; false when its read failed.
  engine::Task ReadStatistics(std::string userID, bool& ok);
  engine::Task ReadRecord(std::string userID, bool& ok);
  engine::Task ReadShop(std::string userID, bool& ok);
  engine::Task ReadPlaneParts(std::string userID, bool& ok);
  void ShowBalances(const platform::cloud::Snapshot& currency);
  // The three achievement categories the statistics measure.
  void EvaluateMatches(const Statistics& totals);

  DataBase& base_;
  int running_ = 0;
};

}  // namespace game::cloud

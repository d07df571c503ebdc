#pragma once
// The profile's achievements: the twelve stored flags loaded (or created,
// each only where still absent), each category judged against the profile's
// statistics once both are in, and a level newly reached stored, announced
// in the box and reported to the games service once stored. A report that
// did not reach the service is made again at the next load.

#include "engine/core/future.h"
#include "engine/core/task.h"
#include "game/cloud/achievement_awards.h"
#include "game/cloud/achievements_screen.h"
#include "game/gameservice/achievement_reports.h"
#include "services/protocol/common/result.h"

#include <optional>
#include <string>

namespace engine {
class Component;
class FieldVisitor;
}  // namespace engine
namespace platform::cloud {
class Database;
}
namespace platform::gameservice {
class GamesService;
}
namespace game::text {
class Tranlator;
}

namespace game::cloud {

class WriteTasks;

class Achievements {
 public:
  void Fields(engine::FieldVisitor& v);

  // What the achievements work with, for the player `writes` writes;
  // `games` may be null (a run without the games service). All must outlive
  // this object; the tasks run on `owner`.
  void Attach(engine::Component& owner, platform::cloud::Database& database, WriteTasks& writes,
              text::Tranlator& messages, platform::gameservice::GamesService* games);
  // Loads the twelve flags, or creates them when the profile has none; a
  // later load (after crafting) reads them again only if they never came,
  // and reports again what the service did not confirm.
  void GetAchievements();
  // Shows the level `measure` reaches and awards it if it is new. Until the
  // flags are in, the award waits for them.
  void Evaluate(AchievementCategory category, int measure);

  bool flagsLoaded() const { return awards_.flagsLoaded(); }
  const AchievementFlags& flags() const { return awards_.flags(); }
  // A flag read or a report is under way.
  bool busy() const { return reading_ || (reports_ && reports_->Busy()); }

  AchievementRows rows;
  AchievementBox box;

 private:
  engine::Task ReadFlags();
  engine::Task SetDefaultAchievements();
  void Grant(const Award& award);
  engine::Task ReportWhenStored(engine::Future<skyduel::Status> write, Award award);
  // Reports what the profile holds and the service may not.
  void ReportStored();

  engine::Component* owner_ = nullptr;
  platform::cloud::Database* database_ = nullptr;
  WriteTasks* writes_ = nullptr;
  text::Tranlator* messages_ = nullptr;
  std::optional<gameservice::AchievementReports> reports_;
  AchievementAwards awards_;
  AchievementFlags stored_;  // as loaded, and each award once its flag is stored
  bool reading_ = false;
};

}  // namespace game::cloud

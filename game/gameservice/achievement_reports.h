#pragma once
// Reports the achievement levels a player reaches to the platform's games
// service as complete. A level counts as reported only once the service has
// confirmed it: one whose report failed, or never went out because the game
// stopped between storing the level and reporting it, is reported again by
// the next Reconcile, until the service holds it.

#include "engine/core/task.h"

#include <set>
#include <string>
#include <vector>

namespace engine {
class Component;
}
namespace platform::gameservice {
class GamesService;
}

namespace game::gameservice {

class AchievementReports {
 public:
  // The reports run as tasks of `owner`. `games` may be null (a run without
  // the games service); both must outlive this object.
  AchievementReports(engine::Component& owner, platform::gameservice::GamesService* games);

  // A level just reached and stored.
  void Report(const std::string& id);
  // `reached` are the identifiers of every level the profile holds: what the
  // service does not hold yet is reported.
  void Reconcile(const std::vector<std::string>& reached);

  bool Confirmed(const std::string& id) const { return confirmed_.contains(id); }
  bool Busy() const { return !inFlight_.empty() || asking_; }

 private:
  engine::Task Ask(std::vector<std::string> reached);
  engine::Task Send(std::string id);
  // Signs the player in to the service when nobody is: the run's sign-in
  // may have failed, or the player changed since.
  engine::Task SignIn(bool& signedIn);

  engine::Component& owner_;
  platform::gameservice::GamesService* games_;
  std::set<std::string> confirmed_;  // only identifiers of the build
  std::set<std::string> inFlight_;
  bool listed_ = false;  // the service said once what it holds
  bool asking_ = false;
};

}  // namespace game::gameservice

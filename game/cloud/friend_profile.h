#pragma once
// The profile card of another player, a friend's or a search result's: its
// name, chosen plane and pilot, lifetime statistics with the two rings and
// the kills-per-loss circle, and how far it has come in the four
// achievement categories.

#include "engine/core/ref.h"
#include "engine/core/task.h"

#include <array>
#include <string>
#include <vector>

namespace engine {
class FieldVisitor;
class GameObject;
class Image;
class Text;
}  // namespace engine

namespace game {
class DataBase;
}

namespace game::cloud {

struct Statistics;

class FriendProfile {
 public:
  explicit FriendProfile(DataBase& base) : base_(base) {}
  void Fields(engine::FieldVisitor& v);

  // A friend panel's profile button.
  void GetFriendProfile(int num);
  // Any player's profile.
  void OpenProfile(const std::string& userID);
  engine::Task GetFriendData(std::string userID);

  // Scene references: the eleven statistics texts and the name.
  engine::Ref<engine::Text> friend_countWin, friend_countLose, friend_planesSpent,
      friend_explodedPlanes, friend_countHits, friend_countFights, friend_timeInGame,
      friend_countPlanes, friend_percentWins, friend_percentHits, friend_krd, friend_playerName;
  engine::Ref<engine::Image> friend_FillAmountWins, friend_FillAmountHits, friend_Circle;
  // One picture per plane skin and per pilot skin, in index order.
  std::vector<engine::Ref<engine::GameObject>> skinInFriendProfilePlane, skinInFriendProfilePerson;
  // Per achievement category (time, planes, victories, matches): one
  // marker per level, 1 to 4, and the progress text.
  struct Achievement {
    std::vector<engine::Ref<engine::GameObject>> levels;
    engine::Ref<engine::Text> progress;
  };
  std::array<Achievement, 4> friend_achievements;

 private:
  void ShowStatistics(const Statistics& totals, int countPlanes);
  void ShowAchievements(const Statistics& totals, int countPlanes);
  void ResetTexts();

  DataBase& base_;
  int opened_ = 0;  // the latest profile asked for; an older one stops
};

}  // namespace game::cloud

#include "game/online/silver_reward.h"

#include <cmath>

namespace game::net {
namespace {
constexpr float kPerHit = 2, kForPlaying = 500, kWinBonus = 500, kLossBonus = 100;
constexpr int kSmallest = 19, kFloor = 40;
constexpr int kLongFightMinutes = 5, kLongFightBonus = 50;
}  // namespace

SilverReward SilverFor(int ownHits, int opponentHits, bool won, int minutes) {
  // In floats, rounded half to even, as the amount has always been computed.
  float r = kPerHit * static_cast<float>(ownHits) + kForPlaying -
            kPerHit * static_cast<float>(opponentHits) + (won ? kWinBonus : kLossBonus);
  SilverReward reward{static_cast<int>(std::nearbyint(r)), false};
  if (reward.amount <= kSmallest) reward.amount = kFloor;
  if (minutes >= kLongFightMinutes) {
    reward.amount += kLongFightBonus;
    reward.longFight = true;
  }
  return reward;
}

}  // namespace game::net

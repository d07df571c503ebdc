#pragma once
// The silver an online match pays: two per own hit, less two per hit taken,
// 500 for playing and 500 more for a win (100 for a loss); never below 40,
// and 50 more for a fight of five minutes or longer.

namespace game::net {

struct SilverReward {
  int amount = 0;
  bool longFight = false;
};

// `ownHits` and `opponentHits` on the other side's plane; `minutes` whole
// minutes of the match.
SilverReward SilverFor(int ownHits, int opponentHits, bool won, int minutes);

}  // namespace game::net

/*
 * Books each hit or kill under blue or red, working out the colour from the local team and who did
 * it.
 */
#include "game/online/match_counters.h"

#include "engine/core/fields.h"

namespace game::net {

void MatchCounters::Fields(engine::FieldVisitor& v) {
  v("bluePlayerCountHits", bluePlayerCountHits);
  v("redPlayerCountHits", redPlayerCountHits);
  v("bluePlayerCountKills", bluePlayerCountKills);
  v("redPlayerCountKills", redPlayerCountKills);
}

void MatchCounters::Count(Feat feat, int localTeam, bool byLocalSide) {
  // On a blue client (team 0) a kill by the other side gives false == false, so red's counter
  // grows.
  const bool red = (localTeam == 1) == byLocalSide;
  int& n = feat == Feat::Hit ? (red ? redPlayerCountHits : bluePlayerCountHits)
                             : (red ? redPlayerCountKills : bluePlayerCountKills);
  ++n;
}

}  // namespace game::net

#pragma once
// What the two sides did to each other in this match, as this client saw
// it: hits on the other side's plane and kills, by blue and by red. One set
// per client, shared by every plane and pilot copy on it; the match
// controller copies it into its statistics.

namespace engine {
class FieldVisitor;
}

namespace game::net {

enum class Feat { Hit, Kill };

struct MatchCounters {
  int bluePlayerCountHits = 0;
  int redPlayerCountHits = 0;
  int bluePlayerCountKills = 0;
  int redPlayerCountKills = 0;

  void Fields(engine::FieldVisitor& v);
  // A hit or kill by this client's own side (`byLocalSide`) or by the
  // other one; `localTeam` says which colour this client plays.
  void Count(Feat feat, int localTeam, bool byLocalSide);
  int Hits(bool red) const { return red ? redPlayerCountHits : bluePlayerCountHits; }
  int Kills(bool red) const { return red ? redPlayerCountKills : bluePlayerCountKills; }
};

}  // namespace game::net

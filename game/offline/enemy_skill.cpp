#include "game/offline/enemy_skill.h"

namespace game {

// Measured against the headless autopilot over 50 seeds (bench/game): it
// wins about nine matches in ten against Cadet, seven against Pilot, two
// in five against Ace and one in six against Legend. What it sees of the
// target weighs most: two fixed steps late, or a fifth of a second ahead,
// turns a match around.
EnemySkill SkillOf(Difficulty level) {
  switch (level) {
    case Difficulty::Cadet:
      return {.reactionSeconds = 0.04f,
              .aimErrorDegrees = 8,
              .reloadScale = 1.3f,
              .pullUpHeight = -1.9f};
    case Difficulty::Pilot:
      return {};
    case Difficulty::Ace:
      return {.aheadSeconds = 0.06f,
              .fireConeDegrees = 30,
              .reloadScale = 0.85f,
              .pullUpHeight = -1.3f,
              .breakAwaySeconds = 1.2f};
    case Difficulty::Legend:
      return {.aheadSeconds = 0.2f,
              .fireConeDegrees = 20,
              .reloadScale = 0.7f,
              .pullUpHeight = -1.1f,
              .breakAwaySeconds = 0.6f};
  }
  return {};
}

}  // namespace game

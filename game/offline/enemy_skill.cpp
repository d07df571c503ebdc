#include "game/offline/enemy_skill.h"

namespace game {

EnemySkill SkillOf(Difficulty level) {
  switch (level) {
    case Difficulty::Cadet:
      return {.reactionSeconds = 0.3f,
              .aimErrorDegrees = 16,
              .reloadScale = 1.6f,
              .pullUpHeight = -2.3f};
    case Difficulty::Pilot:
      return {};
    case Difficulty::Ace:
      return {.aheadSeconds = 0.2f,
              .fireConeDegrees = 30,
              .reloadScale = 0.85f,
              .pullUpHeight = -1.3f,
              .breakAwaySeconds = 1.2f};
    case Difficulty::Legend:
      return {.aheadSeconds = 0.35f,
              .fireConeDegrees = 20,
              .reloadScale = 0.7f,
              .pullUpHeight = -1.1f,
              .breakAwaySeconds = 0.6f};
  }
  return {};
}

}  // namespace game

#pragma once
// What a level of the computer changes in how its one pilot flies. Every
// value at its neutral setting is the Pilot level, which flies exactly as
// the computer always has.

#include "game/shell/difficulty.h"

namespace game {

struct EnemySkill {
  // Reaction: it steers toward where its target was this long ago (in whole
  // fixed steps), or (ahead) toward where the target will be this long from
  // now.
  float reactionSeconds = 0;
  float aheadSeconds = 0;
  // Aim: its heading wanders off the target by up to this many degrees.
  float aimErrorDegrees = 0;
  // Fire discipline: it fires only with the target within this angle of the
  // nose (180: whenever it chases), reloading in this share of the usual time.
  float fireConeDegrees = 180;
  float reloadScale = 1;
  // Leaving a losing chase: it pulls out of a dive at this height, and with
  // the player's plane on its tail this long it breaks away (0: never).
  float pullUpHeight = -1.5f;
  float breakAwaySeconds = 0;
};

EnemySkill SkillOf(Difficulty level);

}  // namespace game

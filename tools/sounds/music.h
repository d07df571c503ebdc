// The two music loops.
#pragma once

#include "tools/sounds/synth.h"

namespace skyduel::sounds {

// Battle loop: 132 bpm, 16 bars in D major (about 29 s).
Buffer FightMusic();
// Menu loop: 90 bpm, 8 bars in F major (about 21 s), calmer.
Buffer MenuMusic();

}  // namespace skyduel::sounds

// The one-shot sound effects of the battle and the menu.
#pragma once

#include "tools/sounds/synth.h"

namespace skyduel::sounds {

Buffer Shot();         // one machine-gun round: short thump and crack
Buffer Hit();          // bullet on metal: clank with a little ring
Buffer Explosion();    // a plane blowing up: boom, rumble and crackle
Buffer Tick();         // one countdown beep
Buffer Ejection();     // the seat firing out of the cabin: pop and whoosh
Buffer Jump();         // the pilot hopping: small rising blip
Buffer CanopyOpen();   // cloth unfolding and catching air
Buffer CanopyClose();  // cloth collapsing on landing
Buffer MenuClick();    // a button press in the menu
Buffer Ghost();        // a pilot's ghost rising: soft falling "oooh" with breath
Buffer MatchEnd();     // the end of an online match: three rising chimes

}  // namespace skyduel::sounds

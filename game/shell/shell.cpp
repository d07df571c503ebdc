/*
 * Registers the shell's component types with the engine's registry in one call. A new shell
 * component needs its own line in this list to be registered along with the others.
 */
#include "game/shell/shell.h"

#include "engine/scene/component_registry.h"
#include "game/shell/fader.h"
#include "game/shell/fader_example.h"
#include "game/shell/scene_master.h"
#include "game/shell/screen_effects.h"
#include "game/shell/sound_manager.h"

namespace game {

void RegisterShellComponents(engine::ComponentRegistry& r) {
  r.Register<SceneMaster>();
  r.Register<Fader>();
  r.Register<FaderExample>();
  r.Register<SoundManager>();
  r.Register<Animation_seq>();
  r.Register<ProgressFill>();
  r.Register<Parallax>();
  r.Register<ParallaxLayer>();
  r.Register<ButtonClickMask>();
}

}  // namespace game

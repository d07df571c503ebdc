/*
 * Reads the master volume from the preferences; the variant with a default may also write, so it
 * needs non-const preferences.
 */
#include "game/shell/volume.h"

#include "engine/device/prefs.h"
#include "game/shell/prefs_keys.h"

namespace game {

float MasterVolume(const engine::Prefs& prefs) {
  return prefs.GetFloat(prefs::kMasterVolume);
}

float MasterVolumeOrDefault(engine::Prefs& prefs) {
  if (!prefs.HasKey(prefs::kMasterVolume)) prefs.SetFloat(prefs::kMasterVolume, 1);
  return prefs.GetFloat(prefs::kMasterVolume);
}

}  // namespace game

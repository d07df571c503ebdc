/*
 * Tests for the key before reading, so an absent setting never reaches MasterVolume().
 */
#include "game/battle/master_volume.h"

#include "engine/device/prefs.h"
#include "game/shell/prefs_keys.h"
#include "game/shell/volume.h"

namespace game {

float MasterVolumeOrFull(const engine::Prefs& prefs) {
  return prefs.HasKey(prefs::kMasterVolume) ? MasterVolume(prefs) : 1.0f;
}

}  // namespace game

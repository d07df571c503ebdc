#pragma once
// Sound volumes are the master volume times a fixed factor per sound.

namespace engine {
class Prefs;
}

namespace game {

// "MasterVolume" as stored (0 when absent).
float MasterVolume(const engine::Prefs& prefs);
// The same, writing 1 first when the setting is absent.
float MasterVolumeOrDefault(engine::Prefs& prefs);

}  // namespace game

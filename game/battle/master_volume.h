#pragma once
// The master volume the battle's sounds scale from. An absent setting means
// the default, full volume; it is not written here.

namespace engine {
class Prefs;
}

namespace game {

float MasterVolumeOrFull(const engine::Prefs& prefs);

}  // namespace game

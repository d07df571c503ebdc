#pragma once
// The sounds a battle component holds in fields: each call does nothing
// while the source is unset or its object gone.

#include "engine/core/ref.h"

namespace engine {
class AudioSource;
}

namespace game {

void Play(const engine::Ref<engine::AudioSource>& sound);
void Stop(const engine::Ref<engine::AudioSource>& sound);
void SetVolume(const engine::Ref<engine::AudioSource>& sound, float volume);

}  // namespace game

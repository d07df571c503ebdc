/*
 * Forwards play, stop and volume calls to an audio source, resolving the reference anew on each
 * call so that an empty one is skipped.
 */
#include "game/battle/sounds.h"

#include "engine/audio/audio_source.h"

namespace game {

void Play(const engine::Ref<engine::AudioSource>& sound) {
  if (engine::AudioSource* s = sound.get()) s->Play();
}

void Stop(const engine::Ref<engine::AudioSource>& sound) {
  if (engine::AudioSource* s = sound.get()) s->Stop();
}

void SetVolume(const engine::Ref<engine::AudioSource>& sound, float volume) {
  if (engine::AudioSource* s = sound.get()) s->SetVolume(volume);
}

}  // namespace game

#pragma once
// A sound on an object: clip, volume, loop. Plays through SDL_mixer, or
// through the silent backend of a headless run, which keeps the same timing.

#include "engine/core/component.h"

#include <string>

namespace engine {

class AudioSource final : public Component {
 public:
  static constexpr std::string_view kTypeName = "AudioSource";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(FieldVisitor& v) override;
  void Start() override;
  void OnDisable() override;
  void OnDestroy() override;

  std::string clip;  // file name under sounds/ (generated or in assets)
  bool loop = false;
  bool playOnAwake = false;

  float volume() const { return volume_; }
  void SetVolume(float v);
  void Play();
  void Stop();
  bool isPlaying() const;
  // Times Play() was called: lets tests see silent plays.
  int playCount() const { return playCount_; }

 private:
  friend class Audio;
  float volume_ = 1;
  int channel_ = -1;
  double startedAt_ = -1;
  int playCount_ = 0;
};

}  // namespace engine

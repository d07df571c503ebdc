#pragma once
// The sound device: SDL_mixer when there is one, else silence with the same
// timing (a clip "plays" for its length).

#include <map>
#include <string>
#include <vector>

struct Mix_Chunk;

namespace engine {

class AudioSource;
class Engine;

class Audio {
 public:
  Audio(Engine& engine, bool silent);
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  bool silent() const { return !open_; }
  // While muted nothing new is heard (a replay running ahead to a place).
  void SetMuted(bool muted) { muted_ = muted; }
  void Play(AudioSource& s);
  void Stop(AudioSource& s);
  bool IsPlaying(const AudioSource& s) const;
  void ApplyVolume(const AudioSource& s);
  // Seconds of a clip, 0 when it cannot be read.
  double Length(const std::string& clip);

 private:
  std::string PathOf(const std::string& clip) const;
  Mix_Chunk* Chunk(const std::string& clip);

  Engine& engine_;
  bool open_ = false;
  bool muted_ = false;
  std::map<std::string, Mix_Chunk*> chunks_;
  std::map<std::string, double> lengths_;
  std::vector<const AudioSource*> channels_;  // which source owns each channel
};

}  // namespace engine

/*
 * Plays the sounds of AudioSource components on SDL_mixer channels, or only tracks their timing
 * against the engine clock when no device is open. A source stores its channel number and
 * channels_ stores the owner of each channel; a channel is touched only when the two agree, since
 * the mixer may have given it to another source. Loaded chunks and clip lengths are cached by clip
 * name.
 */
#include "engine/audio/audio.h"

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace engine {

Audio::Audio(Engine& engine, bool silent) : engine_(engine) {
  if (silent) return;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 ||
      Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    log::Warn("no sound device ({}); playing silently", SDL_GetError());
    return;
  }
  Mix_AllocateChannels(32);
  // One slot per mixer channel, so a channel number indexes this list directly.
  channels_.assign(32, nullptr);
  open_ = true;
}

Audio::~Audio() {
  if (!open_) return;
  // Playback stops before the chunks are freed, because a playing channel still reads from its
  // chunk.
  Mix_HaltChannel(-1);
  for (auto& [name, chunk] : chunks_)
    if (chunk) Mix_FreeChunk(chunk);
  Mix_CloseAudio();
}

// Looks in the assets directory first, so a file there wins over a generated one of the same name.
// An empty result means not found or a name containing "..".
std::string Audio::PathOf(const std::string& clip) const {
  if (clip.find("..") != std::string::npos) return {};
  for (const std::string& dir :
       {engine_.options().assetsDir, engine_.options().generatedAssetsDir}) {
    if (dir.empty()) continue;
    std::string p = dir + "/sounds/" + clip;
    if (std::filesystem::exists(p)) return p;
  }
  return {};
}

Mix_Chunk* Audio::Chunk(const std::string& clip) {
  auto it = chunks_.find(clip);
  if (it != chunks_.end()) return it->second;
  std::string path = PathOf(clip);
  Mix_Chunk* chunk = path.empty() ? nullptr : Mix_LoadWAV(path.c_str());
  if (!chunk) log::Warn("sound \"{}\" cannot be loaded", clip);
  // A failed load is cached as null too, so it is neither retried nor warned about again.
  return chunks_[clip] = chunk;
}

// Reads the length from a PCM WAV header, so that silent runs keep time.
double Audio::Length(const std::string& clip) {
  auto it = lengths_.find(clip);
  if (it != lengths_.end()) return it->second;
  double seconds = 0;
  std::ifstream in(PathOf(clip), std::ios::binary);
  char header[44];
  if (in.read(header, sizeof header)) {
    auto u32 = [&](int at) {
      return static_cast<uint32_t>(static_cast<unsigned char>(header[at])) |
             static_cast<uint32_t>(static_cast<unsigned char>(header[at + 1])) << 8 |
             static_cast<uint32_t>(static_cast<unsigned char>(header[at + 2])) << 16 |
             static_cast<uint32_t>(static_cast<unsigned char>(header[at + 3])) << 24;
    };
    uint32_t byteRate = u32(28);
    in.seekg(0, std::ios::end);
    auto size = static_cast<double>(in.tellg());
    // The rest of the file after the 44-byte header is taken as sound: 88244 bytes at 176400 bytes
    // per second give 0.5 seconds.
    if (byteRate > 0 && size > 44) seconds = (size - 44) / byteRate;
  }
  return lengths_[clip] = seconds;
}

void Audio::Play(AudioSource& s) {
  s.startedAt_ = engine_.time().time();
  if (!open_ || muted_ || s.clip.empty()) return;
  Stop(s);
  Mix_Chunk* chunk = Chunk(s.clip);
  if (!chunk) return;
  int ch = Mix_PlayChannel(-1, chunk, s.loop ? -1 : 0);
  if (ch < 0 || ch >= static_cast<int>(channels_.size())) return;
  channels_[ch] = &s;
  s.channel_ = ch;
  // Mixer volume belongs to the channel, so it has to be set again after the channel passes to
  // this source.
  ApplyVolume(s);
}

void Audio::Stop(AudioSource& s) {
  s.startedAt_ = -1;
  if (!open_ || s.channel_ < 0) return;
  // If this source's sound ended and another source now has the channel, halting it would cut off
  // the other sound.
  if (channels_[s.channel_] == &s) {
    Mix_HaltChannel(s.channel_);
    channels_[s.channel_] = nullptr;
  }
  s.channel_ = -1;
}

bool Audio::IsPlaying(const AudioSource& s) const {
  if (s.startedAt_ < 0) return false;
  if (open_) return s.channel_ >= 0 && channels_[s.channel_] == &s && Mix_Playing(s.channel_);
  // Without a device, a loop plays until stopped. A clip of 0.5 seconds started at 2.0 counts as
  // playing until 2.5.
  if (s.loop) return true;
  double length = const_cast<Audio*>(this)->Length(s.clip);
  return engine_.time().time() < s.startedAt_ + length;
}

void Audio::ApplyVolume(const AudioSource& s) {
  if (!open_ || s.channel_ < 0 || channels_[s.channel_] != &s) return;
  Mix_Volume(s.channel_,
             static_cast<int>(std::lround(std::clamp(s.volume(), 0.0f, 1.0f) * MIX_MAX_VOLUME)));
}

void AudioSource::Fields(FieldVisitor& v) {
  v("clip", clip);
  v("loop", loop);
  v("playOnAwake", playOnAwake);
  v.Property<float>(
      "volume", [&] { return volume_; }, [&](float x) { SetVolume(x); });
  v.Method("Play", [this] { Play(); });
  v.Method("Stop", [this] { Stop(); });
}

void AudioSource::Start() {
  if (playOnAwake) Play();
}

void AudioSource::OnDisable() {
  Stop();
}
// Stop also clears the raw pointer that channels_ may hold to this source, which must not outlive
// it.
void AudioSource::OnDestroy() {
  Stop();
}

void AudioSource::SetVolume(float v) {
  volume_ = v;
  engine().audio().ApplyVolume(*this);
}

void AudioSource::Play() {
  ++playCount_;
  engine().audio().Play(*this);
}

void AudioSource::Stop() {
  engine().audio().Stop(*this);
}

bool AudioSource::isPlaying() const {
  return engine().audio().IsPlaying(*this);
}

}  // namespace engine

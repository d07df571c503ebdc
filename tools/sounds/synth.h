// Building blocks for the synthesised sounds: oscillators, noise, filters,
// envelopes and buffer mixing. Everything is deterministic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace skyduel::sounds {

constexpr int kSampleRate = 44100;
constexpr double kPi = 3.14159265358979323846;

using Buffer = std::vector<float>;

inline size_t Samples(double seconds) {
  return static_cast<size_t>(seconds * kSampleRate + 0.5);
}
double MidiToHz(double note);

// White noise in [-1, 1] from a fixed seed (xorshift32).
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed ? seed : 1u) {}
  float Next();
  // Uniform in [0, 1).
  float Uniform();

 private:
  std::uint32_t state_;
};

// Phase accumulator; the waveforms read the phase in [0, 1).
class Oscillator {
 public:
  void Advance(double hz) {
    phase_ += hz / kSampleRate;
    phase_ -= static_cast<long>(phase_);
  }
  double Phase() const { return phase_; }
  float Sine() const;
  float Triangle() const;
  // Band-limited (polyBLEP) square with the given duty cycle, centred on
  // zero (no offset); hz is the current step.
  float Pulse(double hz, double duty) const;
  float Saw(double hz) const;

 private:
  double phase_ = 0;
};

// Topology-preserving state-variable filter; cutoff can change every sample.
class Filter {
 public:
  struct Out {
    float low;
    float band;
    float high;
  };
  Out Process(float in, double cutoffHz, double resonance);

 private:
  double ic1_ = 0;
  double ic2_ = 0;
  // tan() is the costly part; most voices hold the cutoff for many samples.
  double lastCutoff_ = -1;
  double g_ = 0;
};

// Linear attack, exponential decay to silence; t in seconds.
float Percussive(double t, double attack, double decay);
// Attack, hold at 1 until release starts, linear release; 0 outside.
float Gate(double t, double attack, double length, double release);

// Adds src into dst starting at offset; samples past the end wrap to the start
// when wrap is set (seamless loops), or are dropped otherwise.
void MixInto(Buffer& dst, const Buffer& src, size_t offset, float gain, bool wrap);

// Scales the buffer so its largest absolute sample is the given level in dBFS.
void NormalizePeak(Buffer& buffer, double peakDb);

// Short linear fades so a one-shot starts and ends exactly at zero.
void FadeEdges(Buffer& buffer, double fadeInSeconds, double fadeOutSeconds);

}  // namespace skyduel::sounds

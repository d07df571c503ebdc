/*
 * Supplies the sample-level arithmetic for building sounds. Oscillators and noise produce one
 * value at a time, the filter and the envelopes shape it, and the buffer functions mix, scale and
 * fade the result. Oscillator waveforms only read the phase, so the caller must advance it between
 * samples, whereas Noise and Filter change their state on each call and need one instance per
 * signal.
 */
#include "tools/sounds/synth.h"

#include <algorithm>
#include <cmath>

namespace skyduel::sounds {
namespace {

// Smooths the jump of a naive waveform at phase t (dt = phase step).
double PolyBlep(double t, double dt) {
  // Just after the jump the correction runs from -1 at t = 0 to 0 at t = dt; just before it, from
  // 0 up to 1. A saw at phase 0 thus gives -1 - (-1) = 0, the middle of its jump.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

}  // namespace

double MidiToHz(double note) {
  return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

float Noise::Next() {
  return Uniform() * 2.0f - 1.0f;
}

float Noise::Uniform() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  // Keeping the top 24 bits lets a float hold the integer exactly, so the quotient cannot round up
  // to 1.
  return static_cast<float>(state_ >> 8) / static_cast<float>(1u << 24);
}

float Oscillator::Sine() const {
  return static_cast<float>(std::sin(2.0 * kPi * phase_));
}

float Oscillator::Triangle() const {
  return static_cast<float>(phase_ < 0.5 ? 4.0 * phase_ - 1.0 : 3.0 - 4.0 * phase_);
}

float Oscillator::Pulse(double hz, double duty) const {
  const double dt = hz / kSampleRate;
  // Centred on zero: a narrow pulse between +1 and -1 would carry an offset
  // of 2 duty - 1 into everything it is mixed into.
  double value = (phase_ < duty ? 1.0 : -1.0) - (2.0 * duty - 1.0);
  value += PolyBlep(phase_, dt);
  // The falling edge sits at phase duty, so the phase is shifted to put that edge at 0 and the
  // correction is subtracted.
  double shifted = phase_ - duty;
  if (shifted < 0) shifted += 1.0;
  value -= PolyBlep(shifted, dt);
  return static_cast<float>(value);
}

float Oscillator::Saw(double hz) const {
  const double dt = hz / kSampleRate;
  return static_cast<float>(2.0 * phase_ - 1.0 - PolyBlep(phase_, dt));
}

Filter::Out Filter::Process(float in, double cutoffHz, double resonance) {
  // The upper limit, 19845 Hz, stays below half the sample rate, where the tangent would grow
  // without bound.
  const double cutoff = std::clamp(cutoffHz, 10.0, kSampleRate * 0.45);
  if (cutoff != lastCutoff_) {
    lastCutoff_ = cutoff;
    g_ = std::tan(kPi * cutoff / kSampleRate);
  }
  const double g = g_;
  // Damping falls from 2 at no resonance to 0.04 at the 0.98 limit and so never reaches zero.
  const double k = 2.0 - 2.0 * std::clamp(resonance, 0.0, 0.98);
  const double a1 = 1.0 / (1.0 + g * (g + k));
  const double a2 = g * a1;
  const double a3 = g * a2;
  const double v3 = in - ic2_;
  const double v1 = a1 * ic1_ + a2 * v3;
  const double v2 = ic2_ + a2 * ic1_ + a3 * v3;
  ic1_ = 2.0 * v1 - ic1_;
  ic2_ = 2.0 * v2 - ic2_;
  return {static_cast<float>(v2), static_cast<float>(v1), static_cast<float>(in - k * v1 - v2)};
}

float Percussive(double t, double attack, double decay) {
  if (t < 0) return 0.0f;
  if (t < attack) return static_cast<float>(t / attack);
  return static_cast<float>(std::exp(-(t - attack) / decay));
}

float Gate(double t, double attack, double length, double release) {
  // A zero release returns here once t reaches length, so the division below is not reached.
  if (t < 0 || t >= length + release) return 0.0f;
  const double rise = attack > 0 ? std::min(1.0, t / attack) : 1.0;
  const double fall = t < length ? 1.0 : 1.0 - (t - length) / release;
  return static_cast<float>(rise * fall);
}

void MixInto(Buffer& dst, const Buffer& src, size_t offset, float gain, bool wrap) {
  // Also protects the modulo below from a zero size. That modulo lets a source longer than dst
  // wrap several times.
  if (dst.empty()) return;
  for (size_t i = 0; i < src.size(); ++i) {
    size_t at = offset + i;
    if (at >= dst.size()) {
      if (!wrap) break;
      at %= dst.size();
    }
    dst[at] += src[i] * gain;
  }
}

void NormalizePeak(Buffer& buffer, double peakDb) {
  float peak = 0.0f;
  for (float s : buffer) peak = std::max(peak, std::fabs(s));
  // Silence has no peak to scale by and is left as it is.
  if (peak <= 0.0f) return;
  const float gain = static_cast<float>(std::pow(10.0, peakDb / 20.0)) / peak;
  for (float& s : buffer) s *= gain;
}

void FadeEdges(Buffer& buffer, double fadeInSeconds, double fadeOutSeconds) {
  const size_t in = std::min(buffer.size(), Samples(fadeInSeconds));
  const size_t out = std::min(buffer.size(), Samples(fadeOutSeconds));
  for (size_t i = 0; i < in; ++i) buffer[i] *= static_cast<float>(i) / in;
  for (size_t i = 0; i < out; ++i) buffer[buffer.size() - 1 - i] *= static_cast<float>(i) / out;
}

}  // namespace skyduel::sounds

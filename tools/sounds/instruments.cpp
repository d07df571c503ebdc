/*
 * Renders one drum hit or one note per call into a buffer of its own. Struck sounds follow a
 * Percussive envelope and are faded out at the end; held notes take a length in seconds, follow a
 * Gate and append a release tail, so their buffer is longer than the note. Nothing is normalised
 * here, unlike in effects.cpp, so the weights set the real level and whoever mixes the buffers
 * must balance them.
 */
#include "tools/sounds/instruments.h"

#include <cmath>

namespace skyduel::sounds {

Buffer Kick() {
  Buffer out(Samples(0.4));
  Oscillator body;
  // The fixed seed makes each kick identical, whereas Snare and Hat take a seed so that hits can
  // differ.
  Noise click(7);
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    body.Advance(46.0 + 115.0 * std::exp(-t / 0.028));
    out[i] = body.Sine() * Percussive(t, 0.0015, 0.11) +
             0.25f * click.Next() * Percussive(t, 0.0005, 0.002);
  }
  // The fade-in is zero to keep the full attack of the hit.
  FadeEdges(out, 0.0, 0.02);
  return out;
}

Buffer Snare(std::uint32_t seed) {
  Buffer out(Samples(0.3));
  Oscillator tone;
  Noise noise(seed);
  Filter filter;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    tone.Advance(190.0 + 60.0 * std::exp(-t / 0.01));
    const float rattle = filter.Process(noise.Next(), 3200.0, 0.2).band;
    out[i] = 0.55f * tone.Triangle() * Percussive(t, 0.001, 0.045) +
             1.4f * rattle * Percussive(t, 0.001, 0.075);
  }
  FadeEdges(out, 0.0, 0.02);
  return out;
}

Buffer Hat(std::uint32_t seed, double decay) {
  // The length follows the decay: 0.05 gives 0.3 s, of which the last 0.05 s is faded.
  Buffer out(Samples(decay * 6.0));
  Noise noise(seed);
  Filter filter;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    out[i] = filter.Process(noise.Next(), 7500.0, 0.1).high * Percussive(t, 0.0005, decay);
  }
  FadeEdges(out, 0.0, decay);
  return out;
}

Buffer Lead(double note, double seconds) {
  constexpr double kRelease = 0.07;
  Buffer out(Samples(seconds + kRelease));
  Oscillator osc;
  Filter filter;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    // The vibrato waits 0.14 s, so short notes stay steady. It is added to the note number, not to
    // the frequency, which makes it 0.12 of a semitone either way at any pitch.
    const double vibrato = t > 0.14 ? 0.12 * std::sin(2.0 * kPi * 5.5 * t) : 0.0;
    const double hz = MidiToHz(note + vibrato);
    osc.Advance(hz);
    const float raw = 0.6f * osc.Pulse(hz, 0.3) + 0.5f * osc.Triangle();
    const float tone = filter.Process(raw, 1600.0 + 2600.0 * std::exp(-t / 0.07), 0.15).low;
    out[i] = tone * Gate(t, 0.006, seconds, kRelease);
  }
  return out;
}

Buffer Bass(double note, double seconds) {
  constexpr double kRelease = 0.03;
  Buffer out(Samples(seconds + kRelease));
  Oscillator saw;
  Oscillator sub;
  Filter filter;
  const double hz = MidiToHz(note);
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    saw.Advance(hz);
    // The sine runs at the same pitch as the saw, not an octave below, and keeps the fundamental
    // firm as the filter closes.
    sub.Advance(hz);
    const float body = filter.Process(saw.Saw(hz), 420.0 + 1100.0 * std::exp(-t / 0.05), 0.35).low;
    out[i] = (0.8f * body + 0.5f * sub.Sine()) * Gate(t, 0.004, seconds, kRelease);
  }
  return out;
}

Buffer Pluck(double note) {
  Buffer out(Samples(0.35));
  Oscillator osc;
  Filter filter;
  const double hz = MidiToHz(note);
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    osc.Advance(hz);
    const float raw = 0.7f * osc.Triangle() + 0.3f * osc.Pulse(hz, 0.5);
    out[i] = filter.Process(raw, 900.0 + 3000.0 * std::exp(-t / 0.03), 0.1).low *
             Percussive(t, 0.002, 0.07);
  }
  FadeEdges(out, 0.0, 0.03);
  return out;
}

Buffer Pad(const std::vector<double>& notes, double seconds) {
  constexpr double kAttack = 0.3;
  constexpr double kRelease = 0.35;
  Buffer out(Samples(seconds + kRelease));
  for (size_t n = 0; n < notes.size(); ++n) {
    // Each note is two saws 0.16 of a semitone apart. Around 440 Hz that is about 438 and 442 Hz,
    // whose slow beating of roughly 4 Hz gives the pad its width. Every voice needs a fresh
    // oscillator and filter, since both carry state.
    for (double detune : {-0.08, 0.08}) {
      Oscillator osc;
      Filter filter;
      const double hz = MidiToHz(notes[n] + detune);
      for (size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        osc.Advance(hz);
        // Voices are added up, so the level grows with the number of notes; an empty list leaves
        // silence of full length.
        out[i] += 0.25f * filter.Process(osc.Saw(hz), 1100.0, 0.0).low *
                  Gate(t, kAttack, seconds, kRelease);
      }
    }
  }
  return out;
}

Buffer Bell(double note, double decay) {
  Buffer out(Samples(decay * 5.0));
  Oscillator carrier;
  Oscillator modulator;
  const double hz = MidiToHz(note);
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    modulator.Advance(hz * 2.0);
    // The modulation depth falls from 1.9 to 0.3, so the strike is bright and the tail almost a
    // pure tone.
    const double index = 0.3 + 1.6 * std::exp(-t / 0.12);
    carrier.Advance(hz);
    // Phase counts in cycles, hence the division of the depth in radians by 2 pi. The offset
    // applies to this sample only and isn't stored in the carrier, so the pitch doesn't drift.
    const double phase = carrier.Phase() + index * modulator.Sine() / (2.0 * kPi);
    out[i] = static_cast<float>(std::sin(2.0 * kPi * phase)) * Percussive(t, 0.004, decay);
  }
  FadeEdges(out, 0.0, decay);
  return out;
}

Buffer SoftBass(double note, double seconds) {
  constexpr double kRelease = 0.12;
  Buffer out(Samples(seconds + kRelease));
  Oscillator osc;
  const double hz = MidiToHz(note);
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    osc.Advance(hz);
    // Doubling the phase gives the octave above at 15 percent, locked to the fundamental without a
    // second oscillator.
    const float warm = osc.Sine() + 0.15f * static_cast<float>(std::sin(4.0 * kPi * osc.Phase()));
    out[i] = warm * Gate(t, 0.02, seconds, kRelease);
  }
  return out;
}

}  // namespace skyduel::sounds

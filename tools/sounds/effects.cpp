/*
 * Synthesises each effect sample by sample from oscillators, seeded noise and filters, shaped by
 * envelopes over the time in seconds. Each function fills a buffer of fixed length and hands it to
 * Finish, which sets the level and fades the edges. Oscillators, noise and filters carry state
 * from one sample to the next, so they are created inside each call and run in time order; sharing
 * them would make one sound depend on the one before. An oscillator is advanced first and read
 * afterwards.
 */
#include "tools/sounds/effects.h"

#include <algorithm>
#include <cmath>

namespace skyduel::sounds {
namespace {

// About 0.708 of full scale. The table in sounds_test.cpp expects the same level, so the two
// change together.
constexpr double kEffectPeakDb = -3.0;

// Every effect ends the same way: a level that leaves headroom and clean edges.
Buffer Finish(Buffer buffer, double fadeOut) {
  // Because the peak is rescaled here, the weights in a linear mix matter only relative to each
  // other. The fades come second, so a maximum lying inside a faded edge would end up below the
  // target.
  NormalizePeak(buffer, kEffectPeakDb);
  FadeEdges(buffer, 0.0005, fadeOut);
  return buffer;
}

// Computed from the index rather than summed up, so rounding errors don't build up over a long
// sound.
double Time(size_t i) {
  return static_cast<double>(i) / kSampleRate;
}

}  // namespace

Buffer Shot() {
  Buffer out(Samples(0.14));
  Oscillator body;
  Noise noise(11);
  Filter crack;
  Filter tone;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = Time(i);
    // The pitch drops from 325 Hz at the start to about 173 Hz after 16 ms and settles near 85 Hz;
    // the fast fall gives the thump its punch.
    body.Advance(85.0 + 240.0 * std::exp(-t / 0.016));
    const float thump = body.Triangle() * Percussive(t, 0.001, 0.03);
    const float snap =
        crack.Process(noise.Next(), 1100.0 + 2400.0 * std::exp(-t / 0.02), 0.35).band *
        Percussive(t, 0.0005, 0.018);
    out[i] = tone.Process(0.9f * thump + 1.6f * snap, 5000.0, 0.0).low;
  }
  return Finish(out, 0.02);
}

Buffer Hit() {
  Buffer out(Samples(0.32));
  // The three tables run in parallel. The ratios aren't whole numbers, which makes the ring sound
  // like metal rather than a note: 610 Hz is joined by about 1684, 3294 and 5447 Hz. Higher
  // partials are quieter and die sooner.
  constexpr double kPartials[] = {1.0, 2.76, 5.4, 8.93};
  constexpr double kDecays[] = {0.09, 0.055, 0.035, 0.02};
  constexpr float kLevels[] = {0.5f, 0.35f, 0.25f, 0.15f};
  Oscillator partials[4];
  Oscillator thud;
  Noise noise(23);
  Filter bright;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = Time(i);
    float ring = 0.0f;
    for (int p = 0; p < 4; ++p) {
      partials[p].Advance(610.0 * kPartials[p]);
      ring += kLevels[p] * partials[p].Sine() * Percussive(t, 0.0008, kDecays[p]);
    }
    thud.Advance(140.0 + 90.0 * std::exp(-t / 0.01));
    const float knock = thud.Sine() * Percussive(t, 0.001, 0.03);
    const float scrape =
        bright.Process(noise.Next(), 4200.0, 0.3).band * Percussive(t, 0.0005, 0.012);
    out[i] = ring + 0.8f * knock + 1.2f * scrape;
  }
  return Finish(out, 0.05);
}

Buffer Explosion() {
  Buffer out(Samples(1.9));
  // Each noise source has its own seed, so the layers don't move in step.
  Noise noise(37);
  Noise rumbleNoise(41);
  Noise sparks(43);
  Filter blast;
  Filter rumble;
  Filter crackle;
  Oscillator boom;
  float sparkEnvelope = 0.0f;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = Time(i);
    const float burst = blast.Process(noise.Next(), 250.0 + 4200.0 * std::exp(-t / 0.14), 0.1).low *
                        Percussive(t, 0.004, 0.38);
    const float low = rumble.Process(rumbleNoise.Next(), 140.0, 0.2).low * Percussive(t, 0.03, 0.7);
    boom.Advance(34.0 + 60.0 * std::exp(-t / 0.09));
    const float thump = boom.Sine() * Percussive(t, 0.002, 0.28);
    // Sparse crackles that thin out as the fire dies down.
    if (sparks.Uniform() < 0.0009 * std::exp(-t / 0.6))
      sparkEnvelope = 0.6f + 0.4f * sparks.Uniform();
    // The decay is per sample and so tied to the sample rate: the envelope halves in about 173
    // samples, some 4 ms at 44100 Hz. A new spark replaces the old envelope instead of adding to
    // it.
    sparkEnvelope *= 0.996f;
    const float crack = crackle.Process(sparks.Next(), 2600.0, 0.4).band * sparkEnvelope;
    const float mix = 1.3f * burst + 2.2f * low + 0.9f * thump + 0.6f * crack;
    // Soft saturation thickens the blast: a mix of 0.5 becomes about 0.66, while 2.0 is squeezed
    // to about 0.997. The weights above therefore change the character too, not just the balance.
    out[i] = static_cast<float>(std::tanh(1.6 * mix));
  }
  return Finish(out, 0.3);
}

Buffer Tick() {
  Buffer out(Samples(0.16));
  Oscillator fundamental;
  Oscillator overtone;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = Time(i);
    fundamental.Advance(1046.5);
    overtone.Advance(2093.0);
    out[i] = (fundamental.Sine() + 0.25f * overtone.Sine()) * Percussive(t, 0.002, 0.04);
  }
  return Finish(out, 0.03);
}

Buffer Ejection() {
  Buffer out(Samples(0.75));
  Oscillator pop;
  Noise noise(53);
  Filter air;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = Time(i);
    pop.Advance(55.0 + 190.0 * std::exp(-t / 0.03));
    const float bang = pop.Sine() * Percussive(t, 0.001, 0.06);
    // The whoosh climbs as the seat shoots up, then fades behind it.
    const double sweep = 450.0 + 2600.0 * std::min(1.0, t / 0.35);
    // The sweep passes 1750 Hz at 0.175 s and stays at 3050 Hz from 0.35 s on.
    const float whoosh = air.Process(noise.Next(), sweep, 0.55).band * Gate(t, 0.12, 0.18, 0.4);
    out[i] = 1.0f * bang + 1.3f * whoosh;
  }
  return Finish(out, 0.1);
}

Buffer Jump() {
  Buffer out(Samples(0.2));
  Oscillator osc;
  Filter soft;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = Time(i);
    // Subtracting the decaying term makes the pitch rise: 260 Hz at first, about 488 Hz after 50
    // ms, then towards 620 Hz. Advance and Pulse must be given the same value.
    const double hz = 620.0 - 360.0 * std::exp(-t / 0.05);
    osc.Advance(hz);
    out[i] = soft.Process(osc.Pulse(hz, 0.25), 2600.0, 0.0).low * Percussive(t, 0.004, 0.055);
  }
  return Finish(out, 0.04);
}

Buffer CanopyOpen() {
  Buffer out(Samples(0.62));
  Noise noise(61);
  Filter cloth;
  Oscillator catchAir;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = Time(i);
    // The rate grows inside the sine, so the flutter speeds up at 18 + 28t Hz: from 18 Hz to about
    // 35 Hz at the end. The factor stays between 0.1 and 1.0.
    const double flutter = 0.55 + 0.45 * std::sin(2.0 * kPi * (18.0 + 14.0 * t) * t);
    const float rustle =
        cloth.Process(noise.Next(), 650.0 + 1500.0 * std::min(1.0, t / 0.3), 0.3).band *
        Gate(t, 0.06, 0.2, 0.28) * static_cast<float>(flutter);
    // The canopy fills with a soft low "whump".
    catchAir.Advance(105.0);
    // The whump begins at 0.24 s. Before that the envelope gets a negative time, so this relies on
    // Percussive being silent there.
    const float whump = catchAir.Sine() * Percussive(t - 0.24, 0.01, 0.07);
    out[i] = 1.4f * rustle + 0.7f * whump;
  }
  return Finish(out, 0.1);
}

Buffer CanopyClose() {
  Buffer out(Samples(0.48));
  Noise noise(67);
  Filter cloth;
  Oscillator thud;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = Time(i);
    // Steady at 14 Hz, unlike the opening, and the filter below falls from 1500 to 400 Hz instead
    // of climbing.
    const double flutter = 0.6 + 0.4 * std::sin(2.0 * kPi * 14.0 * t);
    const float rustle =
        cloth.Process(noise.Next(), 1500.0 - 1100.0 * std::min(1.0, t / 0.4), 0.25).band *
        Gate(t, 0.02, 0.12, 0.3) * static_cast<float>(flutter);
    thud.Advance(85.0);
    const float land = thud.Sine() * Percussive(t, 0.002, 0.05);
    out[i] = 1.3f * rustle + 0.6f * land;
  }
  return Finish(out, 0.1);
}

Buffer MenuClick() {
  Buffer out(Samples(0.06));
  Oscillator osc;
  Noise noise(71);
  Filter air;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = Time(i);
    osc.Advance(1100.0 + 500.0 * std::exp(-t / 0.006));
    const float tap = air.Process(noise.Next(), 5000.0, 0.0).high * Percussive(t, 0.0003, 0.003);
    out[i] = osc.Sine() * Percussive(t, 0.0008, 0.012) + 0.4f * tap;
  }
  return Finish(out, 0.015);
}

Buffer Ghost() {
  Buffer out(Samples(0.9));
  Oscillator voice;
  Oscillator wobble;
  Noise noise(79);
  Filter breath;
  Filter soft;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = Time(i);
    // A gentle vibrato on a slide down a fifth.
    wobble.Advance(5.5);
    // Slides from 560 to 370 Hz in 0.8 s, a ratio of about 1.51. The vibrato multiplies the pitch,
    // so its 1.2 percent sounds equally wide all the way down.
    const double hz = (560.0 - 190.0 * std::min(1.0, t / 0.8)) * (1.0 + 0.012 * wobble.Sine());
    voice.Advance(hz);
    const float tone = soft.Process(voice.Triangle(), 1800.0, 0.1).low * Gate(t, 0.12, 0.45, 0.3);
    const float air = breath.Process(noise.Next(), 1200.0, 0.4).band * Gate(t, 0.05, 0.5, 0.3);
    out[i] = 1.0f * tone + 0.35f * air;
  }
  return Finish(out, 0.15);
}

Buffer MatchEnd() {
  Buffer out(Samples(1.3));
  // C, E and G of the sixth octave, each a bell-like chime a little after the last.
  constexpr double kNotes[] = {84, 88, 91};
  constexpr double kStarts[] = {0.0, 0.18, 0.36};
  Oscillator bells[3], overtones[3];
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = Time(i);
    float mix = 0.0f;
    for (int n = 0; n < 3; ++n) {
      // Each chime runs on its own clock. Skipping it before its start also leaves its oscillators
      // untouched, so each note begins from their initial phase.
      const double local = t - kStarts[n];
      if (local < 0) continue;
      const double hz = MidiToHz(kNotes[n]);
      bells[n].Advance(hz);
      overtones[n].Advance(hz * 2.76);
      // The last note rings longer to close the phrase.
      const float decay = n == 2 ? 0.45f : 0.25f;
      mix += (bells[n].Sine() + 0.3f * overtones[n].Sine() * Percussive(local, 0.001, 0.08)) *
             Percussive(local, 0.003, decay);
    }
    out[i] = mix;
  }
  return Finish(out, 0.2);
}

}  // namespace skyduel::sounds

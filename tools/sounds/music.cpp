/*
 * Composes the two loops by placing notes on a grid of sixteen steps per bar. Each public function
 * builds a Loop, walks its chord list bar by bar to add bass, pad, drums and chord figures, then
 * lays the melody over the full length through AddMelody. Finish comes last because it scales the
 * finished sum to the target peak, so the gains passed before it only set the balance between
 * parts. Each function has its own VoiceCache, and nothing is shared between the loops.
 */
#include "tools/sounds/music.h"

#include <functional>
#include <map>
#include <tuple>
#include <vector>

#include "tools/sounds/instruments.h"
#include "tools/sounds/sequencer.h"

namespace skyduel::sounds {
namespace {

// Music sits below the effects; the calm loop is denser, so it peaks lower.
constexpr double kFightPeakDb = -6.0;
constexpr double kMenuPeakDb = -8.5;

// The loops repeat the same few notes many times; render each voice once.
class VoiceCache {
 public:
  // Calls render only on a miss, so kind, pitch and seconds must together determine the sound; a
  // voice with a further parameter would get back the wrong buffer. The doubles are compared
  // exactly, which works because repeated notes go through the same arithmetic. The returned
  // reference survives later insertions, since std::map does not move its elements.
  const Buffer& Get(int kind, double pitch, double seconds, const std::function<Buffer()>& render) {
    const auto key = std::make_tuple(kind, pitch, seconds);
    auto found = voices_.find(key);
    if (found == voices_.end()) found = voices_.emplace(key, render()).first;
    return found->second;
  }

 private:
  std::map<std::tuple<int, double, double>, Buffer> voices_;
};

// First part of the cache key. The lead has no entry because AddMelody renders it anew for each
// note.
enum Voice { kBassVoice, kPluckVoice, kBellVoice, kSoftBassVoice };

struct Chord {
  double bassRoot;              // MIDI note of the bass
  std::vector<double> voicing;  // pad / keys notes
};

// The melody gets its own track so that the echo affects it alone, not the parts already in the
// loop. Bells ignore the note's length and can be cached by pitch; the lead is given 92% of its
// length, about 0.42 s for 4 steps at 132 bpm.
void AddMelody(Loop& loop, const std::vector<Note>& notes, float gain, bool bell,
               VoiceCache& cache) {
  Buffer track = loop.EmptyTrack();
  for (const Note& note : notes) {
    const Buffer voice =
        bell ? cache.Get(kBellVoice, note.pitch, 0.35, [&] { return Bell(note.pitch, 0.35); })
             : Lead(note.pitch, note.length * loop.StepSeconds() * 0.92);
    MixInto(track, voice, loop.StepOffset(note.step), 1.0f, true);
  }
  // Repeats land 3, 6 and 9 steps later at 0.28, about 0.078 and about 0.022 of the dry level.
  loop.Echo(track, 3, 0.28f, 3);
  loop.AddTrack(track, gain);
}

// Each bar's notes are written from step 0; this moves them to their bar.
std::vector<Note> InBars(const std::vector<std::vector<Note>>& bars) {
  // The position in the outer list decides the bar, so a silent bar still needs an empty entry.
  // Step 4 of the third list becomes 2 * 16 + 4 = 36.
  std::vector<Note> out;
  for (size_t bar = 0; bar < bars.size(); ++bar) {
    for (Note note : bars[bar]) {
      note.step += static_cast<int>(bar) * 16;
      out.push_back(note);
    }
  }
  return out;
}

// Each row is {step, length, pitch}. The 16 lists match the 16 bars of the loop; a seventeenth
// would wrap onto the first bar.
std::vector<Note> FightMelody() {
  return InBars({
      // A: the theme, twice with a different answer.
      {{0, 2, 69}, {2, 2, 74}, {4, 4, 78}, {8, 2, 76}, {10, 2, 74}, {12, 4, 76}},
      {{0, 2, 73}, {2, 2, 76}, {4, 4, 81}, {8, 4, 76}, {12, 4, 73}},
      {{0, 2, 74}, {2, 2, 78}, {4, 4, 83}, {8, 2, 81}, {10, 2, 78}, {12, 4, 74}},
      {{0, 4, 71}, {4, 4, 74}, {8, 4, 76}, {12, 4, 74}},
      {{0, 2, 69}, {2, 2, 74}, {4, 4, 78}, {8, 2, 76}, {10, 2, 74}, {12, 4, 76}},
      {{0, 2, 73}, {2, 2, 76}, {4, 2, 81}, {6, 2, 83}, {8, 4, 81}, {12, 4, 76}},
      {{0, 4, 74}, {4, 2, 71}, {6, 2, 74}, {8, 4, 79}, {12, 4, 78}},
      {{0, 6, 76}, {6, 2, 73}, {8, 6, 69}},
      // B: rhythmic call and answer, rising to the turnaround.
      {{0, 3, 78}, {3, 3, 78}, {6, 2, 76}, {8, 4, 74}},
      {{0, 3, 74}, {3, 3, 74}, {6, 2, 76}, {8, 4, 71}},
      {{0, 2, 69}, {2, 2, 74}, {4, 2, 78}, {6, 2, 81}, {8, 4, 78}, {12, 4, 74}},
      {{0, 4, 76}, {4, 4, 73}, {8, 4, 76}},
      {{0, 3, 78}, {3, 3, 78}, {6, 2, 81}, {8, 4, 83}, {12, 4, 81}},
      {{0, 3, 79}, {3, 3, 78}, {6, 2, 76}, {8, 4, 74}, {12, 4, 71}},
      {{0, 4, 76}, {4, 4, 79}, {8, 4, 78}, {12, 4, 76}},
      {{0, 4, 73}, {4, 4, 76}, {8, 2, 69}, {10, 2, 73}, {12, 2, 76}},
  });
}

}  // namespace

Buffer FightMusic() {
  Loop loop(132.0, 16);
  VoiceCache cache;
  const Chord d{38, {57, 62, 66}};
  const Chord a{33, {57, 61, 64}};
  const Chord bm{35, {59, 62, 66}};
  const Chord g{31, {59, 62, 67}};
  const Chord em{40, {59, 64, 67}};
  const std::vector<Chord> bars = {d, a, bm, g, d, a, g, a, bm, g, d, a, bm, g, em, a};

  // Bouncy eighths with octave jumps: (step, length, interval above the root).
  constexpr int kBassLine[][3] = {{0, 3, 0}, {3, 1, 0},  {4, 2, 12},  {6, 2, 0},
                                  {8, 3, 0}, {11, 1, 0}, {12, 2, 12}, {14, 2, 7}};
  const Buffer kick = Kick();
  const Buffer snare = Snare(101);
  const Buffer closedHat = Hat(103, 0.018);
  const Buffer crash = Hat(107, 0.3);
  for (int bar = 0; bar < 16; ++bar) {
    const int start = bar * 16;
    const bool partB = bar >= 8;
    const bool lastBar = bar == 15;
    const Chord& chord = bars[bar];
    for (const auto& [step, length, interval] : kBassLine) {
      // Over D, with root 38, steps 4 and 12 play 50 and step 14 plays 45. The 0.85 below shortens
      // each note to leave a gap before the next.
      const double note = chord.bassRoot + interval;
      const double seconds = length * loop.StepSeconds() * 0.85;
      loop.Add(start + step,
               cache.Get(kBassVoice, note, seconds, [&] { return Bass(note, seconds); }), 0.42f);
    }
    loop.Add(start, Pad(chord.voicing, 16 * loop.StepSeconds() * 0.9), 0.13f);
    if (bar == 0 || bar == 8) loop.Add(start, crash, 0.18f);

    loop.Add(start, kick, 0.9f);
    loop.Add(start + 8, kick, 0.9f);
    if (partB || bar % 2 == 1) loop.Add(start + 10, kick, 0.6f);
    if (lastBar) {
      // A short fill that leaves the last two steps clear for the loop seam.
      for (int step : {8, 10, 12, 13}) loop.Add(start + step, snare, 0.35f + 0.04f * step / 4);
    } else {
      loop.Add(start + 4, snare, 0.5f);
      loop.Add(start + 12, snare, 0.5f);
    }
    // The main hat falls on steps 2, 6, 10 and 14; the second half adds quiet ones on the odd
    // steps.
    for (int step = 0; step < 16; ++step) {
      const bool offbeat = step % 4 == 2;
      if (offbeat)
        loop.Add(start + step, closedHat, 0.22f);
      else if (partB && step % 2 == 1)
        loop.Add(start + step, closedHat, 0.08f);
    }
    if (partB && !lastBar) {
      // Arpeggio over the chord, an octave up.
      constexpr int kOrder[] = {0, 1, 2, 1};
      // Over D this gives 69, 74, 78, 74 in each beat. It reads voicing entries 0 to 2, so a chord
      // needs at least three notes. Pluck takes no length, hence the constant 0 in the key.
      for (int step = 0; step < 16; ++step) {
        const double note = chord.voicing[kOrder[step % 4]] + 12;
        loop.Add(start + step, cache.Get(kPluckVoice, note, 0, [&] { return Pluck(note); }), 0.1f);
      }
    }
  }
  AddMelody(loop, FightMelody(), 0.32f, false, cache);
  return loop.Finish(kFightPeakDb);
}

Buffer MenuMusic() {
  Loop loop(90.0, 8);
  VoiceCache cache;
  const std::vector<Chord> bars = {
      {41, {53, 57, 60, 64}},  // Fmaj7
      {45, {52, 55, 57, 60}},  // Am7
      {38, {53, 57, 60, 62}},  // Dm7
      {36, {52, 55, 60}},      // C
      {34, {53, 57, 58, 62}},  // Bbmaj7
      {33, {52, 55, 57, 60}},  // Am7
      {31, {53, 55, 58, 62}},  // Gm7
      {36, {52, 55, 60}},      // C
  };
  const Buffer kick = Kick();
  const Buffer shaker = Hat(211, 0.014);
  for (int bar = 0; bar < 8; ++bar) {
    const int start = bar * 16;
    const Chord& chord = bars[bar];
    // The root is held for 12 steps, 2 s at this tempo, and the fifth takes over at step 12: 41
    // then 48 in the first bar.
    loop.Add(start, SoftBass(chord.bassRoot, 12 * loop.StepSeconds()), 0.5f);
    const double fifth = chord.bassRoot + 7;
    const double passing = 3 * loop.StepSeconds();
    loop.Add(start + 12,
             cache.Get(kSoftBassVoice, fifth, passing, [&] { return SoftBass(fifth, passing); }),
             0.35f);
    loop.Add(start, Pad(chord.voicing, 15 * loop.StepSeconds()), 0.08f);
    // The 0.5 decay is part of the key, which keeps these bells apart from the melody's 0.35 bells
    // of the same pitch.
    for (int step : {0, 6, 10}) {
      for (double note : chord.voicing) {
        loop.Add(start + step, cache.Get(kBellVoice, note, 0.5, [&] { return Bell(note, 0.5); }),
                 step == 0 ? 0.07f : 0.05f);
      }
    }
    loop.Add(start, kick, 0.35f);
    loop.Add(start + 8, kick, 0.25f);
    for (int step = 0; step < 16; step += 2)
      loop.Add(start + step, shaker, step % 4 == 2 ? 0.08f : 0.05f);
  }
  AddMelody(loop,
            InBars({
                {{0, 4, 72}, {4, 2, 69}, {6, 2, 72}, {8, 8, 76}},
                {{0, 4, 76}, {4, 2, 74}, {6, 2, 72}, {8, 8, 69}},
                {{0, 4, 74}, {4, 4, 77}, {8, 6, 81}},
                {{0, 4, 79}, {4, 4, 76}, {8, 6, 72}},
                {{0, 4, 74}, {4, 2, 77}, {6, 2, 81}, {8, 8, 77}},
                {{0, 4, 76}, {4, 4, 72}, {8, 4, 76}, {12, 4, 79}},
                {{0, 4, 77}, {4, 4, 74}, {8, 4, 70}, {12, 4, 74}},
                {{0, 6, 72}, {6, 2, 76}, {8, 4, 72}},
            }),
            0.3f, true, cache);
  return loop.Finish(kMenuPeakDb);
}

}  // namespace skyduel::sounds

/*
 * Turns step numbers into sample offsets and sums sounds into one fixed-length buffer that wraps
 * at its end, with Finish returning a normalised copy.
 */
#include "tools/sounds/sequencer.h"

#include <cmath>

namespace skyduel::sounds {

// Each initialiser uses the members before it, so the declaration order in the class matters.
Loop::Loop(double beatsPerMinute, int bars)
    : stepSeconds_(60.0 / beatsPerMinute / 4.0),
      steps_(bars * 16),
      length_(static_cast<size_t>(std::lround(steps_ * stepSeconds_ * kSampleRate))),
      mix_(length_, 0.0f) {}

// Rounding from the loop start keeps errors from adding up over many steps. Step 256 of a 16-bar
// loop gives 0.
size_t Loop::StepOffset(int step) const {
  return static_cast<size_t>(std::lround(step * stepSeconds_ * kSampleRate)) % length_;
}

void Loop::Add(int step, const Buffer& sound, float gain) {
  MixInto(mix_, sound, StepOffset(step), gain, true);
}

void Loop::AddTrack(const Buffer& track, float gain) {
  MixInto(mix_, track, 0, gain, true);
}

void Loop::Echo(Buffer& track, int delaySteps, float feedback, int repeats) const {
  // Repeats are taken from this copy, otherwise each one would also echo the echoes before it.
  const Buffer dry = track;
  float level = 1.0f;
  for (int r = 1; r <= repeats; ++r) {
    level *= feedback;
    MixInto(track, dry, StepOffset(delaySteps * r), level, true);
  }
}

Buffer Loop::Finish(double peakDb) const {
  Buffer out = mix_;
  NormalizePeak(out, peakDb);
  return out;
}

}  // namespace skyduel::sounds

// A loop on a grid of sixteenth-note steps. Notes that ring past the end of
// the loop wrap around to its start, so the file loops without a seam.
#pragma once

#include <vector>

#include "tools/sounds/synth.h"

namespace skyduel::sounds {

struct Note {
  int step;      // start, in sixteenths from the start of the loop
  int length;    // sixteenths
  double pitch;  // MIDI note number
};

class Loop {
 public:
  Loop(double beatsPerMinute, int bars);

  double StepSeconds() const { return stepSeconds_; }
  int Steps() const { return steps_; }
  size_t StepOffset(int step) const;

  // Mixes a rendered sound in at a step.
  void Add(int step, const Buffer& sound, float gain);
  // Mixes a whole track into the loop, after an optional echo.
  void AddTrack(const Buffer& track, float gain);
  // An empty buffer the length of the loop, for rendering one track.
  Buffer EmptyTrack() const { return Buffer(length_, 0.0f); }
  // Adds echoes of the track (delay in steps, each repeat at feedback level).
  void Echo(Buffer& track, int delaySteps, float feedback, int repeats) const;

  Buffer Finish(double peakDb) const;

 private:
  double stepSeconds_;
  int steps_;
  size_t length_;
  Buffer mix_;
};

}  // namespace skyduel::sounds

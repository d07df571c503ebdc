// The voices of the two music loops. Each renders one note into a fresh
// buffer that includes its release tail.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/sounds/synth.h"

namespace skyduel::sounds {

Buffer Kick();
Buffer Snare(std::uint32_t seed);
Buffer Hat(std::uint32_t seed, double decay);
// Square-ish lead with a gentle filter and a delayed vibrato.
Buffer Lead(double note, double seconds);
// Filtered saw with a sine sub.
Buffer Bass(double note, double seconds);
// Short plucked chord tone for arpeggios.
Buffer Pluck(double note);
// Slow-attack chord of detuned saws.
Buffer Pad(const std::vector<double>& notes, double seconds);
// Two-operator FM bell / electric piano for the calm loop.
Buffer Bell(double note, double decay);
// Warm sine bass for the calm loop.
Buffer SoftBass(double note, double seconds);

}  // namespace skyduel::sounds

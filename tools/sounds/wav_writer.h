// Writes 16-bit PCM mono WAV files at the synthesiser's sample rate.
#pragma once

#include <filesystem>

#include "tools/sounds/synth.h"

namespace skyduel::sounds {

// Samples are clamped to [-1, 1]. Returns false when the file cannot be written.
bool WriteWav(const std::filesystem::path& path, const Buffer& samples);

}  // namespace skyduel::sounds

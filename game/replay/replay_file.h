#pragma once
// One recorded match as a file: a header (the build and game data that
// recorded it, the scene, the seed, the clock and random state the scene
// started from, the device settings it played with, its length and the
// hash of its last state, and a summary for lists), the input track, and a
// checksum over both. Decoding refuses anything damaged; whether this build
// may play it is a separate check.
//
//   bytes: "SKYRPLY" + format digit, u32 header length, header JSON,
//          u32 track length, track, u64 FNV-1a of everything before it

#include "engine/core/engine.h"
#include "services/protocol/common/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace game::replay {

// Larger files are refused, and a recording that would grow past this
// stops being kept.
inline constexpr size_t kMostFileBytes = size_t{4} << 20;

struct ReplayHeader {
  std::string build = {};  // the game's version
  std::string data = {};   // fingerprint of the game's data
  int scene = -1;
  uint64_t seed = 0;
  engine::ClockState start = {};
  // Device settings the match read, read again from these on playback
  // (no value: the setting was absent).
  std::vector<std::pair<std::string, std::optional<std::string>>> settings = {};
  uint64_t frames = 0;
  double seconds = 0;  // the frames' times added up
  uint64_t endHash = 0;
  // What a list shows of it: "mode", "level", "left", "right", "winner",
  // "kills", "opponent", "recordedAt" (seconds since 1970).
  nlohmann::json summary = nlohmann::json::object();
};

struct ReplayFile {
  ReplayHeader header;
  std::string track = {};  // input_track.h
};

std::string Encode(const ReplayFile& replay);
// Errors: "damaged" (not a replay, cut off, changed, or senseless), and
// "other-build" for a format this build does not know.
skyduel::Result<ReplayFile> Decode(std::string_view bytes);

// Whether this build plays it as it was played: "other-build" for another
// game version, "other-data" for other game data, "damaged" for a scene
// this build does not have.
skyduel::Status CheckPlayable(const ReplayHeader& header, std::string_view build,
                              std::string_view data, int sceneCount);

// FNV-1a over bytes, continued from `hash`.
uint64_t Fnv1a(std::string_view bytes, uint64_t hash = 0xcbf29ce484222325ull);

}  // namespace game::replay

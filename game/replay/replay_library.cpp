/*
 * Keeps replays as files in one folder and uses their names as the only index. Keep picks a name
 * that sorts after those present, writes the file, then removes what falls beyond the newest
 * kKept; Files lists the same order without deleting. LoadReplay takes any path and leaves the
 * content checks to Decode.
 */
#include "game/replay/replay_library.h"

#include "engine/core/log.h"
#include "engine/device/atomic_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace game::replay {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = "replay-", kSuffix = ".skyreplay";

bool IsReplayName(const std::string& name) {
  // The strict > demands at least one character between prefix and suffix.
  return name.size() > kPrefix.size() + kSuffix.size() && name.starts_with(kPrefix) &&
         name.ends_with(kSuffix);
}

constexpr size_t kStampDigits = 15;

// The names sort as the replays were kept: a millisecond stamp, later than
// that of every replay already there (two matches kept in one millisecond,
// a clock set back); the tag keeps two games on one folder apart.
std::string NewName(const std::vector<std::string>& newestFirst) {
  int64_t stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  if (!newestFirst.empty()) {
    const std::string& newest = newestFirst.front();
    int64_t last = std::atoll(newest.substr(kPrefix.size(), kStampDigits).c_str());
    // With the newest file at 1700000000500 and the clock at 1700000000200, the new stamp is
    // 1700000000501. Padding to kStampDigits makes text order equal number order.
    stamp = std::max(stamp, last + 1);
  }
  std::random_device entropy;
  return fmt::format("{}{:0{}d}-{:08x}{}", kPrefix, stamp, kStampDigits, entropy(), kSuffix);
}

// The replay files' names, newest first.
std::vector<std::string> ReplayNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // Errors go to ec instead of being thrown: a missing folder gives an empty list, and a failure
  // midway ends the walk with the names found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (IsReplayName(name) && it->is_regular_file(ec)) names.push_back(std::move(name));
  }
  // Sorting through reverse iterators leaves the largest name, the newest, in front; NewName and
  // Keep depend on that.
  std::sort(names.rbegin(), names.rend());
  return names;
}

}  // namespace

std::vector<std::string> ReplayLibrary::Files() const {
  std::vector<std::string> names = ReplayNames(folder_);
  if (names.size() > kKept) names.resize(kKept);
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back((fs::path(folder_) / name).string());
  return paths;
}

skyduel::Result<std::string> ReplayLibrary::Keep(const ReplayFile& replay) {
  std::error_code ec;
  // The result is not looked at; if the folder could not be made, the write below fails and
  // reports it.
  fs::create_directories(folder_, ec);
  std::string path = (fs::path(folder_) / NewName(ReplayNames(folder_))).string();
  std::string error;
  if (!engine::WriteFileAtomically(path, Encode(replay), error))
    return skyduel::MakeError("unwritable", error);
  // Everything older than the newest kKept goes.
  std::vector<std::string> names = ReplayNames(folder_);
  // The list is read again after the write, so it counts the new file: with 20 kept before, index
  // 20, the oldest, goes. A failed write returns earlier and removes nothing. A file that cannot
  // be removed is tried again at the next Keep.
  for (size_t i = kKept; i < names.size(); ++i) fs::remove(fs::path(folder_) / names[i], ec);
  return path;
}

skyduel::Result<ReplayFile> LoadReplay(const std::string& path) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec) return skyduel::MakeError("unreadable", path + ": " + ec.message());
  // The size is checked before reading so an oversized file is not loaded into memory; Decode
  // applies the limit again to the bytes really read.
  if (size > kMostFileBytes)
    return skyduel::MakeError("damaged", path + ": larger than any replay");
  std::string bytes;
  if (!engine::ReadWholeFile(path, bytes)) return skyduel::MakeError("unreadable", path);
  return Decode(bytes);
}

}  // namespace game::replay

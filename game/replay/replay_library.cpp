#include "game/replay/replay_library.h"

#include "engine/core/log.h"
#include "engine/device/atomic_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

namespace game::replay {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = "replay-", kSuffix = ".skyreplay";

bool IsReplayName(const std::string& name) {
  return name.size() > kPrefix.size() + kSuffix.size() && name.starts_with(kPrefix) &&
         name.ends_with(kSuffix);
}

// Sorts by time; the tag keeps two matches of one millisecond (or two
// games on one folder) apart.
std::string NewName() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  std::random_device entropy;
  return fmt::format("{}{:015d}-{:08x}{}", kPrefix, ms, entropy(), kSuffix);
}

}  // namespace

std::vector<std::string> ReplayLibrary::Files() const {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (IsReplayName(name) && it->is_regular_file(ec)) names.push_back(std::move(name));
  }
  std::sort(names.rbegin(), names.rend());
  if (names.size() > kKept) names.resize(kKept);
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back((fs::path(folder_) / name).string());
  return paths;
}

skyduel::Result<std::string> ReplayLibrary::Keep(const ReplayFile& replay) {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  std::string path = (fs::path(folder_) / NewName()).string();
  std::string error;
  if (!engine::WriteFileAtomically(path, Encode(replay), error))
    return skyduel::MakeError("unwritable", error);
  // Everything older than the newest kKept goes.
  std::vector<std::string> names;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec))
    if (std::string name = it->path().filename().string(); IsReplayName(name))
      names.push_back(std::move(name));
  std::sort(names.rbegin(), names.rend());
  for (size_t i = kKept; i < names.size(); ++i) fs::remove(fs::path(folder_) / names[i], ec);
  return path;
}

skyduel::Result<ReplayFile> LoadReplay(const std::string& path) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec) return skyduel::MakeError("unreadable", path + ": " + ec.message());
  if (size > kMostFileBytes)
    return skyduel::MakeError("damaged", path + ": larger than any replay");
  std::string bytes;
  if (!engine::ReadWholeFile(path, bytes)) return skyduel::MakeError("unreadable", path);
  return Decode(bytes);
}

}  // namespace game::replay

/*
 * Reads and replaces whole files. The writer fills a ".tmp" sibling, syncs and closes it, and only
 * then renames it over the target, so a reader of the path finds either the old contents or the
 * new.
 */
#include "engine/device/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace engine {

bool WriteFileAtomically(const std::string& path, std::string_view contents, std::string& error,
                         bool ownerOnly) {
  std::error_code ec;
  // The result is not checked here: if the directory is still missing, the open below fails and
  // reports it.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, ownerOnly ? 0600 : 0644);
  if (fd < 0) return error = tmp + ": " + std::strerror(errno), false;
  size_t written = 0;
  while (written < contents.size()) {
    ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = tmp + ": " + std::strerror(errno);
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    // A write may take fewer bytes than asked; the loop continues from there.
    written += static_cast<size_t>(n);
  }
  bool ok = ::fsync(fd) == 0;
  // Close comes first in the expression so that the descriptor is released even when the sync
  // failed.
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    error = path + ": " + std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

}  // namespace engine

#pragma once
// SQLite backend: one file in WAL mode. With SyncMode::Full every commit
// reaches the disk before it returns; with Normal it reaches the WAL in the
// OS page cache, which survives a killed process but not a power cut.
// Checkpoints run on a thread of their own; only a WAL that outgrows its
// bound is checkpointed inside the commit that made it grow. The files are
// readable by their owner only: they hold password and session hashes.

#include <cstddef>
#include <memory>
#include <string>

#include "services/cloud/storage.h"

namespace skyduel::cloud {

inline constexpr std::size_t kDefaultWalLimitBytes = 32u << 20;

// Only one process at a time opens a file: a second one is refused.
Result<std::unique_ptr<Storage>> OpenSqliteStorage(
    const std::string& file, SyncMode sync, std::size_t walLimitBytes = kDefaultWalLimitBytes);

// Takes the file's owner lock (as OpenSqliteStorage holds it while open):
// the descriptor to close to give it back, or why it is taken.
Result<int> TakeSqliteFile(const std::string& file);

}  // namespace skyduel::cloud

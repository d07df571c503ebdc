#pragma once
// SQLite backend: one file in WAL mode. With SyncMode::Full every commit
// reaches the disk before it returns; with Normal it reaches the WAL in the
// OS page cache, which survives a killed process but not a power cut.
// Checkpoints run on a thread of their own, never inside a commit.

#include <memory>
#include <string>

#include "services/cloud/storage.h"

namespace skyduel::cloud {

Result<std::unique_ptr<Storage>> OpenSqliteStorage(const std::string& file, SyncMode sync);

}  // namespace skyduel::cloud

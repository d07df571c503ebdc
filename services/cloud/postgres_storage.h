#pragma once
// PostgreSQL backend for deployments that outgrow one machine's file:
// the same rows as the SQLite backend, one connection that is made again
// with back-off when it breaks. SyncMode::Full commits with
// synchronous_commit on (durable on the database's disk); Normal with it
// off (durable once the database server has it, which survives a killed
// skyduel-cloud).

#include <memory>
#include <string>

#include "services/cloud/storage.h"

namespace skyduel::cloud {

// `url` is a libpq connection URI ("postgres://user@host/db?...").
Result<std::unique_ptr<Storage>> OpenPostgresStorage(const std::string& url, SyncMode sync);

}  // namespace skyduel::cloud

#pragma once
// PostgreSQL backend for deployments that outgrow one machine: several
// skyduel-cloud nodes share one database. The same tree rows as the SQLite
// backend, plus the revision every commit takes in turn and a log of the
// latest changes, which the nodes read when another one tells (NOTIFY) it
// committed. Connections are made again with back-off when they break.
// SyncMode::Full commits with synchronous_commit on (durable on the
// database's disk); Normal with it off (durable once the database server
// has it, which survives a killed skyduel-cloud).

#include <memory>
#include <string>

#include "services/cloud/storage.h"

namespace skyduel::cloud {

// `url` is a libpq connection URI ("postgres://user@host/db?...").
Result<std::unique_ptr<Storage>> OpenPostgresStorage(const std::string& url, SyncMode sync);

}  // namespace skyduel::cloud

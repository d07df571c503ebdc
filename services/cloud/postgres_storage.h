#pragma once
// PostgreSQL backend for deployments that outgrow one machine's file:
// the same rows as the SQLite backend, one connection, commits durable
// under the server's own synchronous_commit setting.

#include <memory>
#include <string>

#include "services/cloud/storage.h"

namespace skyduel::cloud {

// `url` is a libpq connection URI ("postgres://user@host/db?...").
Result<std::unique_ptr<Storage>> OpenPostgresStorage(const std::string& url);

}  // namespace skyduel::cloud

#include "services/cloud/storage.h"

#include <filesystem>

#include "services/cloud/postgres_storage.h"
#include "services/cloud/sqlite_storage.h"
#include "services/protocol/cloud/error_kinds.h"

namespace skyduel::cloud {

Result<std::unique_ptr<Storage>> OpenStorage(const std::string& url, const std::string& dataDir, SyncMode sync) {
  if (url.rfind("postgres://", 0) == 0 || url.rfind("postgresql://", 0) == 0) return OpenPostgresStorage(url);
  std::string file = "cloud.db";
  if (!url.empty()) {
    if (url.rfind("sqlite:", 0) != 0) return MakeError(kind::kBadRequest, "--db takes sqlite:PATH or postgres://...");
    file = url.substr(7);
    if (file.empty()) return MakeError(kind::kBadRequest, "sqlite: needs a file name");
  }
  std::filesystem::path path(file);
  if (path.is_relative()) path = std::filesystem::path(dataDir.empty() ? "." : dataDir) / path;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  return OpenSqliteStorage(path.string(), sync);
}

}  // namespace skyduel::cloud

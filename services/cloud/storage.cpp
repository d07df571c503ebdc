#include "services/cloud/storage.h"

#include <filesystem>

#include "services/cloud/postgres_storage.h"
#include "services/cloud/sqlite_storage.h"
#include "services/protocol/cloud/error_kinds.h"

namespace skyduel::cloud {

namespace {

bool IsPostgres(const std::string& url) {
  return url.rfind("postgres://", 0) == 0 || url.rfind("postgresql://", 0) == 0;
}

std::filesystem::path SqliteFile(const std::string& url, const std::string& dataDir) {
  std::filesystem::path path(url.empty() ? "cloud.db" : url.substr(7));
  if (path.is_relative()) path = std::filesystem::path(dataDir.empty() ? "." : dataDir) / path;
  return path;
}

}  // namespace

std::string DescribeStorage(const std::string& url, const std::string& dataDir) {
  if (!IsPostgres(url)) return "sqlite:" + SqliteFile(url, dataDir).string();
  auto scheme = url.find("://") + 3;
  auto at = url.find('@', scheme);
  // Anything after "?" may hold a password too.
  std::string rest = at == std::string::npos ? url.substr(scheme) : url.substr(at + 1);
  return url.substr(0, scheme) + rest.substr(0, rest.find('?'));
}

Result<std::unique_ptr<Storage>> OpenStorage(const std::string& url, const std::string& dataDir,
                                             SyncMode sync) {
  if (IsPostgres(url)) return OpenPostgresStorage(url, sync);
  if (!url.empty()) {
    if (url.rfind("sqlite:", 0) != 0)
      return MakeError(kind::kBadRequest, "--db takes sqlite:PATH or postgres://...");
    if (url.size() == 7) return MakeError(kind::kBadRequest, "sqlite: needs a file name");
  }
  std::filesystem::path path = SqliteFile(url, dataDir);
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  return OpenSqliteStorage(path.string(), sync);
}

}  // namespace skyduel::cloud

/*
 * Turns a database URL into an open backend and holds the backend-independent parts of Storage.
 * PostgreSQL URLs are recognized first; what remains must be empty or start with "sqlite:", and is
 * resolved to a file path. Coalesced reduces overlapping tree writes to disjoint ones.
 */
#include "services/cloud/storage.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "services/cloud/postgres_storage.h"
#include "services/cloud/sqlite_storage.h"
#include "services/cloud/tree.h"
#include "services/protocol/cloud/error_kinds.h"

namespace skyduel::cloud {

bool IsPostgresUrl(const std::string& url) {
  return url.rfind("postgres://", 0) == 0 || url.rfind("postgresql://", 0) == 0;
}

Result<std::string> SqliteFileOf(const std::string& url, const std::string& dataDir) {
  if (!url.empty()) {
    if (url.rfind("sqlite:", 0) != 0)
      return MakeError(kind::kBadRequest, "--db takes sqlite:PATH or postgres://...");
    if (url.size() == 7) return MakeError(kind::kBadRequest, "sqlite: needs a file name");
  }
  // "sqlite:" is 7 characters, so the file name starts at index 7. With an empty url and data
  // directory /srv/d the result is /srv/d/cloud.db.
  std::filesystem::path path(url.empty() ? "cloud.db" : url.substr(7));
  if (path.is_relative()) path = std::filesystem::path(dataDir.empty() ? "." : dataDir) / path;
  return path.string();
}

std::vector<TreeWrite> Coalesced(const std::vector<TreeWrite>& writes) {
  std::vector<TreeWrite> roots;
  for (const auto& w : writes) {
    // No root lies inside another, so at most one can contain this write.
    auto above = std::find_if(roots.begin(), roots.end(),
                              [&](const TreeWrite& r) { return IsPrefix(r.path, w.path); });
    if (above != roots.end()) {
      // The path is made relative to the root: a write at a/b/c folds into root a at b/c.
      Replace(above->value,
              Path(w.path.begin() + static_cast<std::ptrdiff_t>(above->path.size()), w.path.end()),
              w.value);
      // A root that removes its subtree need not clear scalars above it, but a value folded into
      // it creates an object there, and then they must go.
      above->scalarAbove = above->scalarAbove || w.ClearsAbove();
      continue;
    }
    TreeWrite root = w;
    root.scalarAbove = w.ClearsAbove();
    for (auto it = roots.begin(); it != roots.end();) {
      if (!IsPrefix(w.path, it->path)) {
        ++it;
        continue;
      }
      // What the dropped write replaced is not known here any more.
      root.before = TreeWrite::Before::Unknown;
      // The dropped write may have been the one that had to clear an ancestor, so its flag carries
      // over.
      root.scalarAbove = root.scalarAbove || it->scalarAbove;
      it = roots.erase(it);
    }
    roots.push_back(std::move(root));
  }
  return roots;
}

Status Storage::CommitTree(const std::vector<TreeWrite>& writes) {
  // Asks for changes after the largest possible revision, as the returned log is ignored.
  auto begun = BeginCommit(std::numeric_limits<std::uint64_t>::max());
  if (!begun) return begun.error();
  return FinishCommit(writes);
}

Result<Json> Storage::LoadTree() {
  auto stored = Load();
  if (!stored) return stored.error();
  return std::move(stored.value().tree);
}

Result<ChangeLog> Storage::ChangesAfter(std::uint64_t after) {
  return ChangeLog{after, {}, std::nullopt};
}

std::string DescribeStorage(const std::string& url, const std::string& dataDir) {
  if (!IsPostgresUrl(url)) {
    auto file = SqliteFileOf(url, dataDir);
    return file ? "sqlite:" + file.value() : url;
  }
  auto scheme = url.find("://") + 3;
  auto at = url.find('@', scheme);
  // Anything after "?" may hold a password too.
  std::string rest = at == std::string::npos ? url.substr(scheme) : url.substr(at + 1);
  return url.substr(0, scheme) + rest.substr(0, rest.find('?'));
}

Result<std::unique_ptr<Storage>> OpenStorage(const std::string& url, const std::string& dataDir,
                                             SyncMode sync) {
  if (IsPostgresUrl(url)) return OpenPostgresStorage(url, sync);
  auto file = SqliteFileOf(url, dataDir);
  if (!file) return file.error();
  std::filesystem::path path = file.value();
  // The error is not examined; if the directory is missing, opening the file fails and reports it.
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  return OpenSqliteStorage(path.string(), sync);
}

}  // namespace skyduel::cloud

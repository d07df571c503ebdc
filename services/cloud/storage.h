#pragma once
// Where the service keeps its data. The tree is stored as one row per
// scalar (its path and JSON text); accounts and sessions beside it. Every
// call is synchronous and thread-safe; a Status that is ok means durable.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/protocol/cloud/message.h"

namespace skyduel::cloud {

// One replacement of a subtree: what was under `path` goes, `value`
// (normalized; null removes) takes its place. A writer that knows what was
// stored there says so, and the backend skips the deletes it does not need;
// the defaults assume anything.
struct TreeWrite {
  enum class Before { Unknown, Absent, Scalar, Object };
  Path path;
  Json value;
  Before before = Before::Unknown;
  bool scalarAbove = true;  // an ancestor may hold a scalar row

  // The rows below `path` must go.
  bool ClearsBelow() const { return before == Before::Unknown || before == Before::Object; }
  // The row at `path` itself must go (a scalar row is otherwise replaced).
  bool ClearsExact() const {
    return (before == Before::Unknown || before == Before::Scalar) &&
           (value.is_object() || value.is_null());
  }
};

struct AccountRecord {
  std::string uid;
  std::string email;         // lower case; empty for federated-only accounts
  std::string passwordHash;  // argon2id string; empty for federated-only accounts
  std::string displayName;
  std::string issuer;  // federated identity, empty when none
  std::string subject;
  std::int64_t created = 0;  // unix seconds
};

struct SessionRecord {
  std::string
      tokenHash;  // hex of a keyed-less BLAKE2b of the token; the token itself is never stored
  std::string uid;
  std::int64_t expires = 0;  // unix seconds
};

class Storage {
 public:
  virtual ~Storage() = default;

  virtual Result<Json> LoadTree() = 0;
  // All writes in one transaction, in order.
  virtual Status CommitTree(const std::vector<TreeWrite>& writes) = 0;

  virtual Result<std::optional<AccountRecord>> FindAccountByEmail(const std::string& email) = 0;
  virtual Result<std::optional<AccountRecord>> FindAccountByUid(const std::string& uid) = 0;
  virtual Result<std::optional<AccountRecord>> FindAccountByIdentity(
      const std::string& issuer, const std::string& subject) = 0;
  // "email-already-in-use" when the e-mail (or the identity) is taken.
  virtual Status InsertAccount(const AccountRecord& account) = 0;
  virtual Status UpdateDisplayName(const std::string& uid, const std::string& name) = 0;

  virtual Status InsertSession(const SessionRecord& session) = 0;
  virtual Result<std::optional<SessionRecord>> FindSession(const std::string& tokenHash) = 0;
  virtual Status DeleteSession(const std::string& tokenHash) = 0;
  virtual Status DeleteExpiredSessions(std::int64_t now) = 0;
};

enum class SyncMode { Full, Normal };

// "sqlite:PATH" (a relative PATH lives in `dataDir`) or "postgres://...".
// An empty url means sqlite:cloud.db in `dataDir`.
Result<std::unique_ptr<Storage>> OpenStorage(const std::string& url, const std::string& dataDir,
                                             SyncMode sync);
// The storage URL for logs: a PostgreSQL URL loses its user and password.
std::string DescribeStorage(const std::string& url, const std::string& dataDir);

}  // namespace skyduel::cloud

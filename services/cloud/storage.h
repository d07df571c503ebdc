#pragma once
// Where the service keeps its data. The tree is stored as one row per
// scalar (its path and JSON text); accounts and sessions beside it. Every
// call is synchronous and thread-safe; a Status that is ok means durable.
//
// Every write has a revision, one more than the write before it. A storage
// that several nodes share (PostgreSQL) keeps the revision and a log of
// recent changes, so that each node learns, in order, what the others
// wrote; one that a single process owns (SQLite) counts in memory.

#include <cstdint>
#include <functional>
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

  // A scalar row at an ancestor must go: what is written there makes it an
  // object (a removal below a scalar leaves the scalar).
  bool ClearsAbove() const { return scalarAbove && !value.is_null(); }
  // The rows below `path` must go.
  bool ClearsBelow() const { return before == Before::Unknown || before == Before::Object; }
  // The row at `path` itself must go (a scalar row is otherwise replaced).
  bool ClearsExact() const {
    return (before == Before::Unknown || before == Before::Scalar) &&
           (value.is_object() || value.is_null());
  }
};

// The same replacements as `writes` in order, as subtrees of which none
// lies inside another, so that their deletes and inserts may run in any
// order (and in one statement each). A later write inside an earlier one's
// subtree is folded into its value; an earlier one inside a later one's is
// dropped, and the later one then clears everything its earlier ones may
// have left. In what it returns, `scalarAbove` says that the scalar rows of
// a write's ancestors must go.
std::vector<TreeWrite> Coalesced(const std::vector<TreeWrite>& writes);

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

// One write as other nodes replay it: `value` replaces what was at `path`.
struct Change {
  std::uint64_t revision = 0;
  Path path;
  Json value;  // null: removed
};

// What the storage holds beyond a revision a node has.
struct ChangeLog {
  std::uint64_t revision = 0;   // the storage's latest
  std::vector<Change> changes;  // oldest first, up to `revision`
  // When the changes are no longer all kept: the whole tree at `revision`
  // instead, and `changes` is empty.
  std::optional<Json> tree;
};

struct StoredTree {
  Json tree;
  std::uint64_t revision = 0;
};

// What a shared storage tells a node that others did. Called on a thread
// of the storage's; the callbacks only queue work.
struct StorageEvents {
  // Another node committed up to `revision` (0: something may have been
  // missed while the notices were lost).
  std::function<void(std::uint64_t revision)> changed;
  std::function<void(const std::string& tokenHash)> sessionEnded;
};

class Storage {
 public:
  virtual ~Storage() = default;

  // The tree and its revision, read together.
  virtual Result<StoredTree> Load() = 0;

  // A commit in two steps, so that what other nodes committed comes first:
  // BeginCommit takes this node's turn (other nodes' commits wait for it to
  // end) and returns what was committed after `after`; FinishCommit stores
  // the writes as the next revisions, in order, all in one transaction, and
  // ends the turn (with no writes it only ends it). Every BeginCommit that
  // succeeds is followed by one FinishCommit, on the same thread.
  virtual Result<ChangeLog> BeginCommit(std::uint64_t after) = 0;
  virtual Status FinishCommit(const std::vector<TreeWrite>& writes) = 0;
  // Both steps with nothing to read: for tools and tests.
  Status CommitTree(const std::vector<TreeWrite>& writes);
  Result<Json> LoadTree();

  // Whether other nodes write here too. If so, ChangesAfter reads what was
  // committed after `after` without taking a turn, and Watch says when
  // there is more (it starts a thread; call it once).
  virtual bool Shared() const { return false; }
  virtual Result<ChangeLog> ChangesAfter(std::uint64_t after);
  virtual void Watch(StorageEvents events) { (void)events; }
  // Bytes of the write-ahead log beside the data, when the storage has one
  // of its own on this machine.
  virtual std::optional<std::uint64_t> WalBytes() const { return std::nullopt; }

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
// Whether `url` names a PostgreSQL database (else SQLite).
bool IsPostgresUrl(const std::string& url);
// The SQLite file a --db and --data name ("bad-request" for another URL).
Result<std::string> SqliteFileOf(const std::string& url, const std::string& dataDir);
// The storage URL for logs: a PostgreSQL URL loses its user and password.
std::string DescribeStorage(const std::string& url, const std::string& dataDir);

}  // namespace skyduel::cloud

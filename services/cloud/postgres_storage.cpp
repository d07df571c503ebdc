#include "services/cloud/postgres_storage.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "services/cloud/id_token.h"
#include "services/cloud/postgres_link.h"
#include "services/cloud/postgres_watch.h"
#include "services/cloud/tree.h"
#include "services/protocol/cloud/error_kinds.h"

namespace skyduel::cloud {
namespace {

// The revision row is the nodes' turn: a commit locks it first, so commits
// of all nodes follow one another in the order of their revisions, and a
// reader that sees one sees every one before it. "changes" keeps the
// latest writes for nodes that are behind: one row per commit, its writes
// (revisions first..last) as a JSON array of [path, value].
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS tree (path TEXT COLLATE "C" PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS accounts (
  uid TEXT PRIMARY KEY, email TEXT UNIQUE, password_hash TEXT NOT NULL, display_name TEXT NOT NULL,
  issuer TEXT, subject TEXT, created BIGINT NOT NULL, UNIQUE (issuer, subject));
CREATE TABLE IF NOT EXISTS sessions (token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL, expires BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS revision (id INT PRIMARY KEY CHECK (id = 1), seq BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS changes (
  first BIGINT PRIMARY KEY, last BIGINT NOT NULL, writes TEXT NOT NULL, commit_id TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS changes_by_last ON changes (last);
)sql";

// Nodes starting together create the tables one at a time.
constexpr const char* kSchemaLock = "SELECT pg_advisory_lock(7400)";
constexpr const char* kSchemaUnlock = "SELECT pg_advisory_unlock(7400)";

// Changes kept for nodes that fall behind; one further behind loads the tree.
constexpr std::uint64_t kKeptChanges = 100000;
// More than this many to catch up on, and loading the tree is cheaper.
constexpr std::uint64_t kMaxCatchUp = 20000;
// The commits holding revisions after $1 up to $2, through the index on
// their last revision: those a node behind reads, and never the whole log.
constexpr const char* kReadChanges =
    "SELECT first, writes FROM changes WHERE last > $1 AND first <= $2 ORDER BY first";
// How many changes may pile up past the kept ones before they are cut.
constexpr std::uint64_t kPruneEvery = 1000;
constexpr std::uint64_t kNothingWanted = std::numeric_limits<std::uint64_t>::max();

std::uint64_t NowMillis() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

std::uint64_t ToRevision(const std::string& text) {
  return text.empty() ? 0 : std::stoull(text);
}

std::string CommitId() {
  unsigned char bytes[12];
  randombytes_buf(bytes, sizeof bytes);
  return ToHex(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

Result<Json> TreeFromRows(const PgResult& r) {
  std::vector<std::pair<std::string, Json>> leaves;
  for (int i = 0; i < r.Rows(); ++i) {
    Json v = Json::parse(r.Text(i, 1), nullptr, false);
    if (!v.is_discarded()) leaves.emplace_back(r.Text(i, 0), std::move(v));
  }
  return TreeFromLeaves(leaves);
}

class PostgresStorage final : public Storage {
 public:
  PostgresStorage(const std::string& url, SyncMode sync)
      : url_(url), accounts_(url, Settings(sync)), commits_(url, Settings(sync)) {}

  ~PostgresStorage() override { watch_.reset(); }

  Status Init() {
    if (auto s = accounts_.Open(); !s) return s;
    if (auto s = commits_.Open(); !s) return s;
    if (!accounts_.Exec(kSchemaLock)) return accounts_.Fail("lock the schema");
    PgResult r(PQexec(accounts_.Raw(), kSchema));
    // Event numbers keep growing from where an earlier service left them;
    // a new database starts them from the clock.
    const bool seeded = r.Ok() && accounts_.Exec(
                                      "INSERT INTO revision(id, seq) VALUES (1, $1) "
                                      "ON CONFLICT (id) DO NOTHING",
                                      {std::to_string(NowMillis() * 1000)});
    Error why = accounts_.Fail("initialise");
    accounts_.Exec(kSchemaUnlock);
    if (!seeded) return why;
    return Ok{};
  }

  Result<StoredTree> Load() override {
    std::lock_guard lock(commitMutex_);
    return commits_.Retried([&]() -> Result<StoredTree> {
      if (!commits_.Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"))
        return commits_.Fail("begin");
      auto stored = LoadInTransaction();
      commits_.Exec("COMMIT");
      return stored;
    });
  }

  Result<ChangeLog> BeginCommit(std::uint64_t after) override {
    std::lock_guard lock(commitMutex_);
    return commits_.Retried([&]() -> Result<ChangeLog> {
      // The turn, and what others committed since `after`, in one round
      // trip: once the turn is held nothing commits meanwhile, so the
      // changes read behind it are exactly those up to its revision.
      auto r = commits_.Pipeline({{"BEGIN", {}},
                                  {"SELECT seq FROM revision WHERE id = 1 FOR UPDATE", {}},
                                  {kReadChanges, ReadRange(after)}});
      if (r.empty() || !r[1]->Ok() || r[1]->Rows() != 1 || !r[2]->Ok())
        return Abort("take the turn");
      ChangeLog log{ToRevision(r[1]->Text(0, 0)), {}, std::nullopt};
      turn_ = log.revision;
      if (after >= log.revision) return log;
      auto read = ChangesOf(*r[2], after);
      if (!read) return Abort("read changes");
      if (log.revision - after <= kMaxCatchUp && read->size() == log.revision - after) {
        log.changes = std::move(read).value();
        return log;
      }
      auto tree = commits_.Run("SELECT path, value FROM tree");
      if (!tree->Ok()) return Abort("load tree");
      log.tree = TreeFromRows(*tree).value();
      return log;
    });
  }

  // A connection that breaks at the commit leaves it unknown whether the
  // commit took place; the first change's commit id tells. Nothing is sent
  // twice: another node may have taken the revisions since.
  Status FinishCommit(const std::vector<TreeWrite>& writes) override {
    std::lock_guard lock(commitMutex_);
    if (writes.empty()) {
      commits_.Exec("COMMIT");
      return Ok{};
    }
    const std::string id = CommitId();
    const std::uint64_t first = turn_ + 1;
    if (WriteAndCommit(writes, id)) return Ok{};
    Error failed = commits_.Fail("commit");
    if (!commits_.Broken()) {
      commits_.Exec("ROLLBACK");
      return failed;
    }
    spdlog::warn("lost the PostgreSQL connection during a commit; asking whether it took place");
    for (int attempt = 0; attempt < 20; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!commits_.Open()) continue;
      auto r =
          commits_.Run("SELECT commit_id FROM changes WHERE first = $1", {std::to_string(first)});
      if (!r->Ok()) continue;
      if (r->Rows() == 1 && r->Text(0, 0) == id) return Ok{};
      return failed;
    }
    return MakeError(kind::kUnavailable,
                     "lost the database during a commit; its outcome is unknown");
  }

  bool Shared() const override { return true; }

  Result<ChangeLog> ChangesAfter(std::uint64_t after) override {
    std::lock_guard lock(commitMutex_);
    return commits_.Retried([&]() -> Result<ChangeLog> {
      // Commits end in the order of their revisions, so the changes seen
      // after `after` have no gaps, except where the log was cut.
      auto read = ReadChanges(after);
      if (!read) return read.error();
      auto& changes = read.value();
      if (changes.empty()) return ChangeLog{after, {}, std::nullopt};
      if (changes.front().revision == after + 1 && changes.size() <= kMaxCatchUp) {
        const std::uint64_t last = changes.back().revision;
        return ChangeLog{last, std::move(changes), std::nullopt};
      }
      if (!commits_.Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"))
        return commits_.Fail("begin");
      auto stored = LoadInTransaction();
      commits_.Exec("COMMIT");
      if (!stored) return stored.error();
      return ChangeLog{stored->revision, {}, std::move(stored->tree)};
    });
  }

  void Watch(StorageEvents events) override {
    watch_ = std::make_unique<PgWatch>(url_, std::move(events));
  }

  Result<std::optional<AccountRecord>> FindAccountByEmail(const std::string& email) override {
    return FindAccount("email = $1", {email});
  }
  Result<std::optional<AccountRecord>> FindAccountByUid(const std::string& uid) override {
    return FindAccount("uid = $1", {uid});
  }
  Result<std::optional<AccountRecord>> FindAccountByIdentity(const std::string& issuer,
                                                             const std::string& subject) override {
    return FindAccount("issuer = $1 AND subject = $2", {issuer, subject});
  }

  // Both are sent again on a new connection when the old one broke under
  // them: a first try that reached the table is recognised by its own
  // random key.
  Status InsertAccount(const AccountRecord& a) override {
    std::lock_guard lock(accountsMutex_);
    return accounts_.Retried([&]() -> Status {
      auto r = accounts_.Run(
          "INSERT INTO accounts(uid, email, password_hash, display_name, issuer, subject, "
          "created) VALUES($1, NULLIF($2, ''), $3, $4, NULLIF($5, ''), NULLIF($6, ''), $7)",
          {a.uid, a.email, a.passwordHash, a.displayName, a.issuer, a.subject,
           std::to_string(a.created)});
      if (r->UniqueViolation()) {
        auto mine = accounts_.Run("SELECT 1 FROM accounts WHERE uid = $1 AND password_hash = $2",
                                  {a.uid, a.passwordHash});
        if (mine->Ok() && mine->Rows() == 1) return Ok{};
        return MakeError(kind::kEmailAlreadyInUse, "account exists");
      }
      if (!r->Ok()) return accounts_.Fail("insert account");
      return Ok{};
    });
  }

  Status UpdateDisplayName(const std::string& uid, const std::string& name) override {
    return Simple("UPDATE accounts SET display_name = $1 WHERE uid = $2", {name, uid},
                  "update name");
  }
  Status InsertSession(const SessionRecord& s) override {
    return Simple(
        "INSERT INTO sessions(token_hash, uid, expires) VALUES($1, $2, $3) "
        "ON CONFLICT (token_hash) DO NOTHING",
        {s.tokenHash, s.uid, std::to_string(s.expires)}, "insert session");
  }
  Result<std::optional<SessionRecord>> FindSession(const std::string& tokenHash) override {
    std::lock_guard lock(accountsMutex_);
    return accounts_.Retried([&]() -> Result<std::optional<SessionRecord>> {
      auto r =
          accounts_.Run("SELECT uid, expires FROM sessions WHERE token_hash = $1", {tokenHash});
      if (!r->Ok()) return accounts_.Fail("find session");
      if (r->Rows() == 0) return std::optional<SessionRecord>();
      return std::optional<SessionRecord>(
          SessionRecord{tokenHash, r->Text(0, 0), std::stoll(r->Text(0, 1))});
    });
  }
  // Every node hears of it, to sign out its own connections on the session.
  Status DeleteSession(const std::string& tokenHash) override {
    return Simple(
        "WITH gone AS (DELETE FROM sessions WHERE token_hash = $1 RETURNING token_hash) "
        "SELECT pg_notify('skyduel_sessions', token_hash) FROM gone",
        {tokenHash}, "delete session");
  }
  Status DeleteExpiredSessions(std::int64_t now) override {
    return Simple("DELETE FROM sessions WHERE expires < $1", {std::to_string(now)},
                  "delete expired sessions");
  }

 private:
  static std::string Settings(SyncMode sync) {
    // Quiet notices ("relation already exists" on every start) and the
    // durability the service was asked for, on every new connection.
    return sync == SyncMode::Full
               ? "SET client_min_messages TO warning; SET synchronous_commit TO on"
               : "SET client_min_messages TO warning; SET synchronous_commit TO off";
  }

  Error Abort(const char* what) {
    Error e = commits_.Fail(what);
    commits_.Exec("ROLLBACK");
    return e;
  }

  Result<StoredTree> LoadInTransaction() {
    auto revision = commits_.Run("SELECT seq FROM revision WHERE id = 1");
    auto tree = commits_.Run("SELECT path, value FROM tree");
    if (!revision->Ok() || revision->Rows() != 1 || !tree->Ok()) return commits_.Fail("load tree");
    return StoredTree{TreeFromRows(*tree).value(), ToRevision(revision->Text(0, 0))};
  }

  Result<std::vector<Change>> ReadChanges(std::uint64_t after) {
    auto r = commits_.Run(kReadChanges, ReadRange(after));
    if (!r->Ok()) return commits_.Fail("read changes");
    return ChangesOf(*r, after);
  }

  // kReadChanges' bounds: one write more than a node catches up on, so
  // that it knows when it is too far behind (within BIGINT, for
  // kNothingWanted).
  static std::vector<std::string> ReadRange(std::uint64_t after) {
    const std::uint64_t from = std::min(after, (kNothingWanted >> 1) - kMaxCatchUp - 1);
    return {std::to_string(from), std::to_string(from + kMaxCatchUp + 1)};
  }

  // The writes of the commits read, those after `after`, oldest first; a
  // few more than kMaxCatchUp at most (then the tree is read instead).
  Result<std::vector<Change>> ChangesOf(const PgResult& r, std::uint64_t after) {
    std::vector<Change> out;
    for (int i = 0; i < r.Rows() && out.size() <= kMaxCatchUp; ++i) {
      std::uint64_t revision = ToRevision(r.Text(i, 0));
      Json writes = Json::parse(r.Text(i, 1), nullptr, false);
      if (!writes.is_array()) return commits_.Fail("a damaged change");
      for (auto& w : writes) {
        auto path = ParsePath(w.is_array() && w.size() == 2 && w[0].is_string()
                                  ? w[0].get_ref<const std::string&>()
                                  : std::string("//"));
        if (!path) return commits_.Fail("a damaged change");
        if (revision > after) out.push_back(Change{revision, std::move(path).value(), w[1]});
        ++revision;
      }
    }
    return out;
  }

  // The tree rows each write replaces, as one statement per kind of
  // change; then the writes themselves for other nodes, and the turn ends.
  bool WriteAndCommit(const std::vector<TreeWrite>& writes, const std::string& commitId) {
    std::vector<std::string> exact, from, to, paths, values;
    bool everything = false;
    for (const auto& w : Coalesced(writes)) {
      if (w.path.empty()) everything = true;
      std::string prefix;
      if (w.scalarAbove)
        for (std::size_t i = 0; i + 1 < w.path.size(); ++i) {
          if (!prefix.empty()) prefix += '/';
          prefix += w.path[i];
          exact.push_back(prefix);
        }
      const std::string text = JoinPath(w.path);
      if (w.ClearsExact()) exact.push_back(text);
      if (w.ClearsBelow()) {
        from.push_back(text + "/");
        to.push_back(text + "0");
      }
      std::vector<std::pair<std::string, Json>> leaves;
      CollectLeaves(w.value, w.path, leaves);
      for (auto& [path, value] : leaves) {
        paths.push_back(std::move(path));
        values.push_back(value.dump());
      }
    }
    // What other nodes replay, in one row for the commit.
    Json log = Json::array();
    for (const auto& w : writes) log.push_back(Json::array({JoinPath(w.path), w.value}));
    const std::uint64_t revision = turn_ + writes.size();
    const std::string last = std::to_string(revision);
    // Keys never hold "/", so "p/" .. "p0" is exactly the subtree below p.
    std::vector<PgLink::Statement> statements;
    if (everything) statements.push_back({"DELETE FROM tree", {}});
    if (!exact.empty())
      statements.push_back(
          {"DELETE FROM tree WHERE path = ANY($1::text[])", {ArrayLiteral(exact)}});
    if (!from.empty())
      statements.push_back(
          {"DELETE FROM tree t USING unnest($1::text[], $2::text[]) AS r(lo, hi) "
           "WHERE t.path >= r.lo AND t.path < r.hi",
           {ArrayLiteral(from), ArrayLiteral(to)}});
    if (!paths.empty())
      statements.push_back(
          {"INSERT INTO tree(path, value) SELECT * FROM unnest($1::text[], "
           "$2::text[]) ON CONFLICT (path) DO UPDATE SET value = EXCLUDED.value",
           {ArrayLiteral(paths), ArrayLiteral(values)}});
    statements.push_back(
        {"INSERT INTO changes(first, last, writes, commit_id) VALUES ($1, $2, $3, $4)",
         {std::to_string(turn_ + 1), last, log.dump(), commitId}});
    statements.push_back({"UPDATE revision SET seq = $1 WHERE id = 1", {last}});
    // The oldest commits go now and then, from where the last cut ended:
    // an index scan from the start would walk every row deleted before.
    const std::uint64_t keepFrom = revision > kKeptChanges ? revision - kKeptChanges : 0;
    if (keepFrom >= prunedUpTo_ + kPruneEvery) {
      statements.push_back({"DELETE FROM changes WHERE first > $1 AND first <= $2",
                            {std::to_string(prunedUpTo_), std::to_string(keepFrom)}});
      prunedUpTo_ = keepFrom;
    }
    statements.push_back({"SELECT pg_notify('skyduel_changes', $1)", {last}});
    statements.push_back({"COMMIT", {}});
    auto results = commits_.Pipeline(statements);
    if (results.empty()) return false;
    for (const auto& r : results)
      if (!r->Ok()) return false;
    return true;
  }

  Status Simple(const char* sql, const std::vector<std::string>& params, const char* what) {
    std::lock_guard lock(accountsMutex_);
    return accounts_.Retried([&]() -> Status {
      if (!accounts_.Exec(sql, params)) return accounts_.Fail(what);
      return Ok{};
    });
  }

  Result<std::optional<AccountRecord>> FindAccount(const std::string& where,
                                                   const std::vector<std::string>& params) {
    std::lock_guard lock(accountsMutex_);
    return accounts_.Retried([&]() -> Result<std::optional<AccountRecord>> {
      std::string sql =
          "SELECT uid, email, password_hash, display_name, issuer, subject, created FROM accounts "
          "WHERE " +
          where;
      auto r = accounts_.Run(sql.c_str(), params);
      if (!r->Ok()) return accounts_.Fail("find account");
      if (r->Rows() == 0) return std::optional<AccountRecord>();
      return std::optional<AccountRecord>(AccountRecord{r->Text(0, 0), r->Text(0, 1), r->Text(0, 2),
                                                        r->Text(0, 3), r->Text(0, 4), r->Text(0, 5),
                                                        std::stoll(r->Text(0, 6))});
    });
  }

  const std::string url_;
  // Accounts and sessions on one connection, the tree's commits (one
  // thread's) on another, so that sign-ins never wait inside a commit.
  std::mutex accountsMutex_;
  PgLink accounts_;
  std::mutex commitMutex_;
  PgLink commits_;
  std::uint64_t turn_ = 0;        // the revision the turn began at
  std::uint64_t prunedUpTo_ = 0;  // changes up to here were cut by this node
  std::unique_ptr<PgWatch> watch_;
};

}  // namespace

Result<std::unique_ptr<Storage>> OpenPostgresStorage(const std::string& url, SyncMode sync) {
  auto storage = std::make_unique<PostgresStorage>(url, sync);
  if (auto s = storage->Init(); !s) return s.error();
  return std::unique_ptr<Storage>(std::move(storage));
}

}  // namespace skyduel::cloud

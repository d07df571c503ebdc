#include "services/cloud/postgres_storage.h"

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "services/cloud/tree.h"
#include "services/protocol/cloud/error_kinds.h"

namespace skyduel::cloud {
namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS tree (path TEXT COLLATE "C" PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS accounts (
  uid TEXT PRIMARY KEY, email TEXT UNIQUE, password_hash TEXT NOT NULL, display_name TEXT NOT NULL,
  issuer TEXT, subject TEXT, created BIGINT NOT NULL, UNIQUE (issuer, subject));
CREATE TABLE IF NOT EXISTS sessions (token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL, expires BIGINT NOT NULL);
)sql";

// Owns one PGresult.
class PgResult {
 public:
  explicit PgResult(PGresult* r) : r_(r) {}
  ~PgResult() { PQclear(r_); }
  PgResult(const PgResult&) = delete;
  PgResult& operator=(const PgResult&) = delete;
  bool Ok() const {
    auto s = PQresultStatus(r_);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
  }
  bool UniqueViolation() const {
    const char* state = PQresultErrorField(r_, PG_DIAG_SQLSTATE);
    return state && std::string(state) == "23505";
  }
  int Rows() const { return PQntuples(r_); }
  std::string Text(int row, int col) const {
    return PQgetisnull(r_, row, col) ? std::string() : std::string(PQgetvalue(r_, row, col));
  }

 private:
  PGresult* r_;
};

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kMinBackoff{100};
constexpr std::chrono::milliseconds kMaxBackoff{5000};

class PostgresStorage final : public Storage {
 public:
  PostgresStorage(PGconn* conn, SyncMode sync) : conn_(conn), sync_(sync) {}
  ~PostgresStorage() override { PQfinish(conn_); }

  Status Init() {
    if (auto s = Configure(); !s) return s;
    PgResult r(PQexec(conn_, kSchema));
    if (!r.Ok()) return Fail("initialise");
    return Ok{};
  }

  Result<Json> LoadTree() override {
    std::lock_guard lock(mutex_);
    return Retried([&]() -> Result<Json> { return LoadTreeOnce(); });
  }

  Result<Json> LoadTreeOnce() {
    PgResult r(PQexec(conn_, "SELECT path, value FROM tree ORDER BY path"));
    if (!r.Ok()) return Fail("load tree");
    std::vector<std::pair<std::string, Json>> leaves;
    for (int i = 0; i < r.Rows(); ++i) {
      Json v = Json::parse(r.Text(i, 1), nullptr, false);
      if (!v.is_discarded()) leaves.emplace_back(r.Text(i, 0), std::move(v));
    }
    return TreeFromLeaves(leaves);
  }

  // Replacing subtrees again gives the same tree, so a batch whose
  // connection broke is sent once more on a new one.
  Status CommitTree(const std::vector<TreeWrite>& writes) override {
    std::lock_guard lock(mutex_);
    return Retried([&] { return CommitOnce(writes); });
  }

  Status CommitOnce(const std::vector<TreeWrite>& writes) {
    if (!Exec("BEGIN", {})) return Fail("begin");
    std::vector<std::pair<std::string, Json>> leaves;
    for (const auto& w : writes) {
      if (!RemoveSubtree(w)) return Abort("remove");
      leaves.clear();
      CollectLeaves(w.value, w.path, leaves);
      for (const auto& [path, value] : leaves)
        if (!Exec("INSERT INTO tree(path, value) VALUES($1, $2) ON CONFLICT (path) DO UPDATE SET "
                  "value = $2",
                  {path, value.dump()}))
          return Abort("insert");
    }
    if (!Exec("COMMIT", {})) return Abort("commit");
    return Ok{};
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

  Status InsertAccount(const AccountRecord& a) override {
    std::lock_guard lock(mutex_);
    if (auto s = Connected(); !s) return s;
    auto r = Run(
        "INSERT INTO accounts(uid, email, password_hash, display_name, issuer, subject, created) "
        "VALUES($1, NULLIF($2, ''), $3, $4, NULLIF($5, ''), NULLIF($6, ''), $7)",
        {a.uid, a.email, a.passwordHash, a.displayName, a.issuer, a.subject,
         std::to_string(a.created)});
    if (r->UniqueViolation()) return MakeError(kind::kEmailAlreadyInUse, "account exists");
    if (!r->Ok()) return Fail("insert account");
    return Ok{};
  }

  Status UpdateDisplayName(const std::string& uid, const std::string& name) override {
    return Simple("UPDATE accounts SET display_name = $1 WHERE uid = $2", {name, uid},
                  "update name");
  }
  Status InsertSession(const SessionRecord& s) override {
    // Not sent again: a first try that did reach the table would make the
    // second one fail.
    std::lock_guard lock(mutex_);
    if (auto st = Connected(); !st) return st;
    if (!Exec("INSERT INTO sessions(token_hash, uid, expires) VALUES($1, $2, $3)",
              {s.tokenHash, s.uid, std::to_string(s.expires)}))
      return Fail("insert session");
    return Ok{};
  }
  Result<std::optional<SessionRecord>> FindSession(const std::string& tokenHash) override {
    std::lock_guard lock(mutex_);
    return Retried([&]() -> Result<std::optional<SessionRecord>> {
      auto r = Run("SELECT uid, expires FROM sessions WHERE token_hash = $1", {tokenHash});
      if (!r->Ok()) return Fail("find session");
      if (r->Rows() == 0) return std::optional<SessionRecord>();
      return std::optional<SessionRecord>(
          SessionRecord{tokenHash, r->Text(0, 0), std::stoll(r->Text(0, 1))});
    });
  }
  Status DeleteSession(const std::string& tokenHash) override {
    return Simple("DELETE FROM sessions WHERE token_hash = $1", {tokenHash}, "delete session");
  }
  Status DeleteExpiredSessions(std::int64_t now) override {
    return Simple("DELETE FROM sessions WHERE expires < $1", {std::to_string(now)},
                  "delete expired sessions");
  }

 private:
  // Quiet notices ("relation already exists" on every start) and the
  // durability the service was asked for, on every new connection.
  Status Configure() {
    const char* sql = sync_ == SyncMode::Full
                          ? "SET client_min_messages TO warning; SET synchronous_commit TO on"
                          : "SET client_min_messages TO warning; SET synchronous_commit TO off";
    PgResult r(PQexec(conn_, sql));
    if (!r.Ok()) return Fail("configure");
    return Ok{};
  }

  // A lost connection is made again, at most once per back-off interval so
  // that a database that is down is not hammered; until then calls fail fast.
  Status Connected() {
    if (PQstatus(conn_) == CONNECTION_OK) return Ok{};
    const auto now = Clock::now();
    if (now < nextReconnect_)
      return MakeError(kind::kUnavailable, "the database connection is down");
    PQreset(conn_);
    if (PQstatus(conn_) == CONNECTION_OK && Configure()) {
      backoff_ = kMinBackoff;
      spdlog::info("reconnected to PostgreSQL");
      return Ok{};
    }
    nextReconnect_ = now + backoff_;
    backoff_ = std::min(backoff_ * 2, kMaxBackoff);
    return Fail("reconnect");
  }

  // Runs `once` (which may be run twice) on a live connection, and again on
  // a new one when the connection broke under it.
  template <class Once>
  auto Retried(Once once) -> decltype(once()) {
    if (auto s = Connected(); !s) return s.error();
    auto result = once();
    if (result || PQstatus(conn_) == CONNECTION_OK) return result;
    spdlog::warn("lost the PostgreSQL connection: {}", result.error().message);
    if (auto s = Connected(); !s) return s.error();
    return once();
  }

  Error Fail(const char* what) {
    return MakeError(kind::kUnavailable, fmt::format("{}: {}", what, PQerrorMessage(conn_)));
  }

  Error Abort(const char* what) {
    Error e = Fail(what);
    PgResult r(PQexec(conn_, "ROLLBACK"));
    return e;
  }

  // Every value goes as a parameter, never into the SQL text.
  std::unique_ptr<PgResult> Run(const char* sql, const std::vector<std::string>& params) {
    std::vector<const char*> values;
    for (const auto& p : params) values.push_back(p.c_str());
    return std::make_unique<PgResult>(PQexecParams(conn_, sql, static_cast<int>(values.size()),
                                                   nullptr, values.data(), nullptr, nullptr, 0));
  }
  bool Exec(const char* sql, const std::vector<std::string>& params) {
    return Run(sql, params)->Ok();
  }
  Status Simple(const char* sql, const std::vector<std::string>& params, const char* what) {
    std::lock_guard lock(mutex_);
    return Retried([&]() -> Status {
      if (!Exec(sql, params)) return Fail(what);
      return Ok{};
    });
  }

  // What the write replaces goes, each kind of row only where it may exist.
  bool RemoveSubtree(const TreeWrite& w) {
    if (w.path.empty()) return Exec("DELETE FROM tree", {});
    std::string prefix;
    if (w.scalarAbove)
      for (size_t i = 0; i + 1 < w.path.size(); ++i) {
        if (!prefix.empty()) prefix += '/';
        prefix += w.path[i];
        if (!Exec("DELETE FROM tree WHERE path = $1", {prefix})) return false;
      }
    std::string text = JoinPath(w.path);
    if (w.ClearsExact() && !Exec("DELETE FROM tree WHERE path = $1", {text})) return false;
    return !w.ClearsBelow() ||
           Exec("DELETE FROM tree WHERE path >= $1 AND path < $2", {text + "/", text + "0"});
  }

  Result<std::optional<AccountRecord>> FindAccount(const std::string& where,
                                                   const std::vector<std::string>& params) {
    std::lock_guard lock(mutex_);
    return Retried([&] { return FindAccountOnce(where, params); });
  }
  Result<std::optional<AccountRecord>> FindAccountOnce(const std::string& where,
                                                       const std::vector<std::string>& params) {
    std::string sql =
        "SELECT uid, email, password_hash, display_name, issuer, subject, created FROM accounts "
        "WHERE " +
        where;
    auto r = Run(sql.c_str(), params);
    if (!r->Ok()) return Fail("find account");
    if (r->Rows() == 0) return std::optional<AccountRecord>();
    return std::optional<AccountRecord>(AccountRecord{r->Text(0, 0), r->Text(0, 1), r->Text(0, 2),
                                                      r->Text(0, 3), r->Text(0, 4), r->Text(0, 5),
                                                      std::stoll(r->Text(0, 6))});
  }

  std::mutex mutex_;
  PGconn* conn_;
  const SyncMode sync_;
  Clock::time_point nextReconnect_{};
  std::chrono::milliseconds backoff_ = kMinBackoff;
};

}  // namespace

Result<std::unique_ptr<Storage>> OpenPostgresStorage(const std::string& url, SyncMode sync) {
  PGconn* conn = PQconnectdb(url.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    std::string why = PQerrorMessage(conn);
    PQfinish(conn);
    return MakeError(kind::kUnavailable, "cannot connect to PostgreSQL: " + why);
  }
  auto storage = std::make_unique<PostgresStorage>(conn, sync);
  if (auto s = storage->Init(); !s) return s.error();
  return std::unique_ptr<Storage>(std::move(storage));
}

}  // namespace skyduel::cloud

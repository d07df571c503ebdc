#include "services/cloud/sqlite_storage.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "services/cloud/tree.h"
#include "services/protocol/cloud/error_kinds.h"

namespace skyduel::cloud {
namespace {

// Runs on every open, and IF NOT EXISTS leaves existing tables as they are, so a column changed
// here does not reach a file already created. `tree` is WITHOUT ROWID, which keeps its rows in
// path order for the ordered load and the range delete of a subtree.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS tree (path TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS accounts (
  uid TEXT PRIMARY KEY, email TEXT, password_hash TEXT NOT NULL, display_name TEXT NOT NULL,
  issuer TEXT, subject TEXT, created INTEGER NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS accounts_email ON accounts(email) WHERE email IS NOT NULL;
CREATE UNIQUE INDEX IF NOT EXISTS accounts_identity ON accounts(issuer, subject) WHERE issuer IS NOT NULL;
CREATE TABLE IF NOT EXISTS sessions (token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL, expires INTEGER NOT NULL);
)sql";

Error Fail(sqlite3* db, const char* what) {
  return MakeError(kind::kUnavailable,
                   fmt::format("{}: {}", what, db ? sqlite3_errmsg(db) : "no database"));
}

// A prepared statement, reset after every use.
class Statement {
 public:
  // A failed prepare leaves stmt_ null, which valid() reports; check it before the first Bind or
  // Step. The persistent flag tells SQLite that the statement will be kept and reused for long.
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK)
      stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  // A copy would finalize the same handle a second time.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool valid() const { return stmt_ != nullptr; }
  // Parameter indexes start at 1. SQLITE_TRANSIENT makes SQLite copy the text at once, so a
  // temporary such as `text + "/"` may be passed.
  Statement& Bind(int i, const std::string& text) {
    sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // Stores "" as NULL, which keeps the row out of the partial unique indexes: many accounts may
  // lack an e-mail or an identity without colliding. Text() turns the NULL back into "".
  Statement& BindNullable(int i, const std::string& text) {
    if (text.empty())
      sqlite3_bind_null(stmt_, i);
    else
      Bind(i, text);
    return *this;
  }
  Statement& Bind(int i, std::int64_t v) {
    sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return sqlite3_step(stmt_); }
  // A SELECT left standing on a row keeps its read snapshot open, and that would stop checkpoints
  // from finishing. Clearing the bindings also drops SQLite's copies of the bound texts.
  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  // Text is fetched before its length because sqlite3_column_bytes counts the form that the fetch
  // produced. The result is a copy, as SQLite's pointer dies with the next Step or Reset.
  std::string Text(int col) const {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col)))
             : std::string();
  }
  std::int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Copies the WAL back into the database file from its own connection, so
// that commits seldom wait for a checkpoint. Often and small: flushing the
// database file holds up the WAL syncs of commits running beside it, for as
// long as the flush takes.
class Checkpointer {
 public:
  // Opens without the CREATE flag, so the file must exist already. If opening fails no thread
  // starts, and only WalBound keeps the WAL in check. The connection has no mutex of its own: the
  // constructor uses it first, then the thread alone, then the destructor after the join.
  explicit Checkpointer(const std::string& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
      spdlog::error("cannot open {} for checkpoints: {}", file, sqlite3_errmsg(db_));
      // SQLite usually hands back a handle even when opening fails, and it has to be closed too.
      sqlite3_close_v2(db_);
      db_ = nullptr;
      return;
    }
    sqlite3_busy_timeout(db_, 1000);
    // A connection that has never read the database does not know the WAL:
    // its checkpoints report success and copy nothing.
    if (sqlite3_exec(db_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) !=
        SQLITE_OK)
      spdlog::warn("checkpoint connection cannot read {}: {}", file, sqlite3_errmsg(db_));
    thread_ = std::thread([this] { Run(); });
  }
  // `stop_` is set under the mutex so that Run cannot miss it between its test and its wait. The
  // join comes before the close because a pass may still be using db_; this can wait for a running
  // checkpoint to end.
  ~Checkpointer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    sqlite3_close_v2(db_);
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    int behind = 0;
    while (!stop_) {
      // There is no predicate: a timeout or a spurious wake merely runs one more pass, and `stop_`
      // is tested right after.
      wake_.wait_for(lock, std::chrono::milliseconds(100));
      if (stop_) break;
      // The checkpoint runs unlocked, so the destructor can set `stop_` without waiting for the
      // disk.
      lock.unlock();
      int logFrames = 0, copied = 0;
      int rc =
          sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied);
      // Commits beside a passive checkpoint leave it a little behind; one
      // that stays behind means the WAL grows until a commit bounds it.
      behind = (rc == SQLITE_OK && copied >= logFrames) ? 0 : behind + 1;
      // Counts passes in a row that failed or left frames behind: 90 of 100 copied adds one, 100
      // of 100 resets to 0. With at least about 100 ms per pass the warning takes some 5 seconds
      // of lagging, and testing for equality logs it once per streak.
      if (behind == 50)
        spdlog::warn("checkpoints keep falling behind: {} of {} WAL frames copied ({})", copied,
                     logFrames, rc == SQLITE_OK ? "ok" : sqlite3_errstr(rc));
      lock.lock();
    }
  }
  sqlite3* db_ = nullptr;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// The hard bound of the WAL: a commit that leaves more than `limitFrames`
// frames in it checkpoints and truncates it before it returns.
struct WalBound {
  int limitFrames = 0;
  // SQLite calls this after the transaction is committed, on the committing thread, which holds
  // the storage's mutex. It returns SQLITE_OK even when truncation fails: an error would make
  // COMMIT report failure for data that is already stored, and FinishCommit would then not advance
  // the revision.
  static int OnCommit(void* self, sqlite3* db, const char* name, int frames) {
    auto* bound = static_cast<WalBound*>(self);
    if (frames <= bound->limitFrames) return SQLITE_OK;
    int logFrames = 0, copied = 0;
    // The checkpoint thread's own pass holds the checkpoint lock for a
    // moment, and that lock is not waited for: try again until it is free.
    int rc = SQLITE_BUSY;
    // At most 399 pauses of 5 ms, about 2 seconds besides the time in SQLite itself. An error
    // other than SQLITE_BUSY ends the loop at once.
    for (int attempt = 0; attempt < 400 && rc == SQLITE_BUSY; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      rc = sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &copied);
    }
    if (rc != SQLITE_OK)
      spdlog::warn("WAL of {} frames not truncated: {} ({} of {} copied)", frames,
                   sqlite3_errstr(rc), copied, logFrames);
    return SQLITE_OK;
  }
};

// SQLite gives the WAL and shared-memory files the mode of the database
// file, so creating that one 0600 (and tightening an older one) covers all.
Status RestrictToOwner(const std::string& file) {
  // The 0600 applies only when this call creates the file; the loop below deals with one that was
  // there before.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return MakeError(kind::kUnavailable, "cannot create " + file);
  ::close(fd);
  for (const std::string& f : {file, file + "-wal", file + "-shm"}) {
    struct stat st {};
    // 077 selects the group and other bits: 0644 & 077 is 044, so the mode is changed, while 0600
    // & 077 is 0 and the file is left alone. A file that does not exist fails stat and is skipped.
    if (::stat(f.c_str(), &st) == 0 && (st.st_mode & 077) != 0 && ::chmod(f.c_str(), 0600) != 0)
      return MakeError(kind::kUnavailable, "cannot make " + f + " private");
  }
  return Ok{};
}

std::uint64_t NowMillis() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

class SqliteStorage final : public Storage {
 public:
  // Takes over both the connection and the lock descriptor; the destructor closes them.
  SqliteStorage(sqlite3* db, std::string file, int ownerLock)
      : db_(db), file_(std::move(file)), ownerLock_(ownerLock) {}
  // The order matters: the thread stops first, statements are finalized before their connection
  // closes, and the lock descriptor goes last. Closing it earlier would let another process in,
  // and closing any descriptor of a file also drops the process's POSIX locks on it, which SQLite
  // relies on.
  ~SqliteStorage() override {
    checkpointer_.reset();
    stmts_.reset();
    sqlite3_close_v2(db_);
    ::close(ownerLock_);
  }

  // Converts the byte limit into frames: 32 MiB with 4096-byte pages is 33554432 / 4120, so 8144
  // frames. A limit smaller than one frame becomes 1.
  void StartCheckpointer(const std::string& file, std::size_t walLimitBytes) {
    int pageSize = 4096;
    Statement page(db_, "PRAGMA page_size");
    if (page.valid() && page.Step() == SQLITE_ROW) pageSize = static_cast<int>(page.Int(0));
    // A frame is a page and its 24-byte header.
    walBound_.limitFrames = std::max(1, static_cast<int>(walLimitBytes / (pageSize + 24)));
    sqlite3_wal_hook(db_, &WalBound::OnCommit, &walBound_);
    checkpointer_ = std::make_unique<Checkpointer>(file);
  }

  // Needs the schema in place, since SQLite compiles each statement against existing tables. The
  // data calls that use stmts_ may run only after this has succeeded.
  Status Prepare() {
    stmts_ = std::make_unique<Statements>(db_);
    if (!stmts_->AllValid()) return Fail(db_, "prepare");
    return Ok{};
  }

  // One process owns the file, so revisions are counted in memory: they
  // start from the clock, and so keep growing across restarts.
  Result<StoredTree> Load() override {
    std::lock_guard lock(mutex_);
    Statement all(db_, "SELECT path, value FROM tree ORDER BY path");
    if (!all.valid()) return Fail(db_, "load tree");
    std::vector<std::pair<std::string, Json>> leaves;
    int rc;
    while ((rc = all.Step()) == SQLITE_ROW) {
      // Parsing with exceptions off marks bad text as discarded; such a row is left out and the
      // load goes on.
      Json v = Json::parse(all.Text(1), nullptr, false);
      if (!v.is_discarded()) leaves.emplace_back(all.Text(0), std::move(v));
    }
    // The loop also ends on an error, and a tree cut short must not pass for the whole one.
    if (rc != SQLITE_DONE) return Fail(db_, "load tree");
    // Set only while still 0, so a second Load keeps the count. Each millisecond leaves room for
    // 1000 revisions: a restart one second later starts 1,000,000 higher, ahead of the old count
    // unless writes outran that rate or the clock went back. Load belongs before the first commit,
    // which would otherwise leave a small non-zero revision that stays.
    if (revision_ == 0) revision_ = NowMillis() * 1000;
    return StoredTree{TreeFromLeaves(leaves), revision_};
  }

  // Nobody else commits here: the turn is the whole FinishCommit.
  Result<ChangeLog> BeginCommit(std::uint64_t) override {
    // The lock covers only the read of revision_ and is released on return; FinishCommit takes it
    // anew.
    std::lock_guard lock(mutex_);
    return ChangeLog{revision_, {}, std::nullopt};
  }

  // Writes are applied in the given order, each as a removal followed by inserts, so for
  // overlapping paths the later one wins. On failure the function returns before revision_ moves.
  Status FinishCommit(const std::vector<TreeWrite>& writes) override {
    if (writes.empty()) return Ok{};
    std::lock_guard lock(mutex_);
    // IMMEDIATE takes the write lock now, so a busy file fails here and not halfway through the
    // writes.
    if (!Exec("BEGIN IMMEDIATE")) return Fail(db_, "begin");
    std::vector<std::pair<std::string, Json>> leaves;
    for (const auto& w : writes) {
      if (!RemoveSubtree(w)) {
        Exec("ROLLBACK");
        return Fail(db_, "remove");
      }
      // The vector is reused, and leaves of the previous write would otherwise be inserted again.
      leaves.clear();
      CollectLeaves(w.value, w.path, leaves);
      for (const auto& [path, value] : leaves) {
        // This is an INSERT OR REPLACE, which is why a scalar written over a scalar needs no
        // delete first.
        auto& s = stmts_->insertLeaf;
        s.Bind(1, path).Bind(2, value.dump());
        int rc = s.Step();
        s.Reset();
        if (rc != SQLITE_DONE) {
          Exec("ROLLBACK");
          return Fail(db_, "insert");
        }
      }
    }
    // A COMMIT that fails can leave the transaction open, and the next BEGIN would then be
    // refused; hence the rollback.
    if (!Exec("COMMIT")) {
      Exec("ROLLBACK");
      return Fail(db_, "commit");
    }
    // Counts writes, not leaf rows: three writes after revision 1000 give 1003.
    revision_ += writes.size();
    return Ok{};
  }

  // Takes no mutex, so it does not wait for a commit: it reads only the const file_ and the file
  // system. A missing WAL counts as 0 bytes, while nullopt is kept for storages without one.
  std::optional<std::uint64_t> WalBytes() const override {
    std::error_code ec;
    auto size = std::filesystem::file_size(file_ + "-wal", ec);
    return ec ? 0 : size;
  }

  Result<std::optional<AccountRecord>> FindAccountByEmail(const std::string& email) override {
    std::lock_guard lock(mutex_);
    // Bind hands back the shared statement itself, so the lock must span binding, stepping and the
    // reset inside FindAccount.
    return FindAccount(stmts_->accountByEmail.Bind(1, email));
  }
  Result<std::optional<AccountRecord>> FindAccountByUid(const std::string& uid) override {
    std::lock_guard lock(mutex_);
    return FindAccount(stmts_->accountByUid.Bind(1, uid));
  }
  Result<std::optional<AccountRecord>> FindAccountByIdentity(const std::string& issuer,
                                                             const std::string& subject) override {
    std::lock_guard lock(mutex_);
    return FindAccount(stmts_->accountByIdentity.Bind(1, issuer).Bind(2, subject));
  }

  Status InsertAccount(const AccountRecord& a) override {
    std::lock_guard lock(mutex_);
    auto& s = stmts_->insertAccount;
    s.Bind(1, a.uid).BindNullable(2, a.email).Bind(3, a.passwordHash).Bind(4, a.displayName);
    s.BindNullable(5, a.issuer).BindNullable(6, a.subject).Bind(7, a.created);
    int rc = s.Step();
    s.Reset();
    // A taken uid ends here as well as a taken e-mail or identity. The comparison needs SQLite's
    // primary result codes; with extended codes switched on, Step would return a more specific
    // number.
    if (rc == SQLITE_CONSTRAINT) return MakeError(kind::kEmailAlreadyInUse, "account exists");
    if (rc != SQLITE_DONE) return Fail(db_, "insert account");
    return Ok{};
  }

  // An unknown uid matches no row and still returns ok.
  Status UpdateDisplayName(const std::string& uid, const std::string& name) override {
    std::lock_guard lock(mutex_);
    return Run(stmts_->updateName.Bind(1, name).Bind(2, uid), "update name");
  }

  Status InsertSession(const SessionRecord& session) override {
    std::lock_guard lock(mutex_);
    return Run(stmts_->insertSession.Bind(1, session.tokenHash)
                   .Bind(2, session.uid)
                   .Bind(3, session.expires),
               "insert session");
  }

  // Does not look at the expiry: a session past its time is returned until it is deleted, and the
  // caller compares `expires`.
  Result<std::optional<SessionRecord>> FindSession(const std::string& tokenHash) override {
    std::lock_guard lock(mutex_);
    auto& s = stmts_->findSession;
    s.Bind(1, tokenHash);
    int rc = s.Step();
    std::optional<SessionRecord> out;
    if (rc == SQLITE_ROW) out = SessionRecord{tokenHash, s.Text(0), s.Int(1)};
    s.Reset();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fail(db_, "find session");
    return out;
  }

  Status DeleteSession(const std::string& tokenHash) override {
    std::lock_guard lock(mutex_);
    return Run(stmts_->deleteSession.Bind(1, tokenHash), "delete session");
  }

  // Strictly less: with `now` at 1000 a session expiring at 999 goes and one expiring at 1000
  // stays.
  Status DeleteExpiredSessions(std::int64_t now) override {
    std::lock_guard lock(mutex_);
    return Run(stmts_->deleteExpired.Bind(1, now), "delete expired sessions");
  }

 private:
  // The three account queries must list the same columns in the same order, because FindAccount
  // reads them by position.
  struct Statements {
    explicit Statements(sqlite3* db)
        : insertLeaf(db, "INSERT OR REPLACE INTO tree(path, value) VALUES(?1, ?2)"),
          deleteExact(db, "DELETE FROM tree WHERE path = ?1"),
          deleteRange(db, "DELETE FROM tree WHERE path >= ?1 AND path < ?2"),
          accountByEmail(db,
                         "SELECT uid, email, password_hash, display_name, issuer, subject, created "
                         "FROM accounts WHERE email = ?1"),
          accountByUid(db,
                       "SELECT uid, email, password_hash, display_name, issuer, subject, created "
                       "FROM accounts WHERE uid = ?1"),
          accountByIdentity(
              db,
              "SELECT uid, email, password_hash, display_name, issuer, subject, created "
              "FROM accounts WHERE issuer = ?1 AND subject = ?2"),
          insertAccount(
              db,
              "INSERT INTO accounts(uid, email, password_hash, display_name, issuer, subject, "
              "created) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)"),
          updateName(db, "UPDATE accounts SET display_name = ?1 WHERE uid = ?2"),
          insertSession(db, "INSERT INTO sessions(token_hash, uid, expires) VALUES(?1, ?2, ?3)"),
          findSession(db, "SELECT uid, expires FROM sessions WHERE token_hash = ?1"),
          deleteSession(db, "DELETE FROM sessions WHERE token_hash = ?1"),
          deleteExpired(db, "DELETE FROM sessions WHERE expires < ?1") {}
    // The list is kept by hand: a statement added below must be added here too, or its failed
    // prepare goes unnoticed.
    bool AllValid() const {
      for (const Statement* s : {&insertLeaf, &deleteExact, &deleteRange, &accountByEmail,
                                 &accountByUid, &accountByIdentity, &insertAccount, &updateName,
                                 &insertSession, &findSession, &deleteSession, &deleteExpired})
        if (!s->valid()) return false;
      return true;
    }
    Statement insertLeaf, deleteExact, deleteRange, accountByEmail, accountByUid, accountByIdentity,
        insertAccount, updateName, insertSession, findSession, deleteSession, deleteExpired;
  };

  bool Exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }

  // For statements that return no rows; a row counts as failure. Changing nothing is success.
  Status Run(Statement& s, const char* what) {
    int rc = s.Step();
    s.Reset();
    if (rc != SQLITE_DONE) return Fail(db_, what);
    return Ok{};
  }

  bool Delete(Statement& s, const std::string& text) {
    s.Bind(1, text);
    int rc = s.Step();
    s.Reset();
    return rc == SQLITE_DONE;
  }

  // What the write replaces goes: a scalar stored at an ancestor, the row
  // at `path`, the rows below it; each only where it may exist.
  bool RemoveSubtree(const TreeWrite& w) {
    // The empty path is the root, so the whole table goes, whatever `before` says.
    if (w.path.empty()) return Exec("DELETE FROM tree");
    std::string prefix;
    // Visits proper ancestors only: for a/b/c it deletes the rows "a" and "a/b", and leaves
    // "a/b/c" to the exact delete below.
    if (w.ClearsAbove())
      for (size_t i = 0; i + 1 < w.path.size(); ++i) {
        if (!prefix.empty()) prefix += '/';
        prefix += w.path[i];
        if (!Delete(stmts_->deleteExact, prefix)) return false;
      }
    std::string text = JoinPath(w.path);
    if (w.ClearsExact() && !Delete(stmts_->deleteExact, text)) return false;
    if (!w.ClearsBelow()) return true;
    // Keys never hold "/", so "p/" .. "p0" is exactly the subtree below p.
    auto& range = stmts_->deleteRange;
    // "0" follows "/" in ASCII. For users/ann the range holds "users/ann/gold" but neither
    // "users/annie" nor "users/ann" itself.
    range.Bind(1, text + "/").Bind(2, text + "0");
    int rc = range.Step();
    range.Reset();
    return rc == SQLITE_DONE;
  }

  // The caller holds the mutex and has bound the parameters. The columns are copied out before
  // Reset, which invalidates them; no match is an empty optional, not an error.
  Result<std::optional<AccountRecord>> FindAccount(Statement& s) {
    int rc = s.Step();
    std::optional<AccountRecord> out;
    if (rc == SQLITE_ROW)
      out =
          AccountRecord{s.Text(0), s.Text(1), s.Text(2), s.Text(3), s.Text(4), s.Text(5), s.Int(6)};
    s.Reset();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fail(db_, "find account");
    return out;
  }

  // Guards db_, stmts_ and revision_ once the storage is open.
  std::mutex mutex_;
  sqlite3* db_;
  const std::string file_;
  const int ownerLock_;
  // 0 until Load or a commit sets it.
  std::uint64_t revision_ = 0;
  std::unique_ptr<Statements> stmts_;
  // The WAL hook keeps a pointer to this member, so it must live as long as db_ is in use.
  WalBound walBound_;
  std::unique_ptr<Checkpointer> checkpointer_;
};

}  // namespace

// The file must exist, as nothing is created here. An flock belongs to the open descriptor, so a
// second open is refused even within one process, and the kernel frees it when the process dies.
// LOCK_NB refuses at once where it would otherwise wait.
Result<int> TakeSqliteFile(const std::string& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return MakeError(kind::kUnavailable, "cannot open " + file);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return MakeError(kind::kUnavailable,
                     file + " is in use by another skyduel-cloud (each file has one owner)");
  }
  return fd;
}

Result<std::unique_ptr<Storage>> OpenSqliteStorage(const std::string& file, SyncMode sync,
                                                   std::size_t walLimitBytes) {
  if (auto s = RestrictToOwner(file); !s) return s.error();
  // The tree lives in one process's memory: a second one on the file
  // would answer from a copy the first one changes under it.
  auto owner = TakeSqliteFile(file);
  if (!owner) return owner.error();
  sqlite3* db = nullptr;
  // NOMUTEX leaves serializing to the storage's own mutex.
  int rc = sqlite3_open_v2(
      file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // The message belongs to the handle, so it is read before the close. No storage object exists
    // yet, so both resources are released by hand.
    Error e = Fail(db, "open");
    sqlite3_close_v2(db);
    ::close(owner.value());
    return e;
  }
  // From here on the object owns the connection and the lock, and the early returns below release
  // both through its destructor.
  auto storage = std::make_unique<SqliteStorage>(db, file, owner.value());
  // Automatic checkpoints are switched off because the thread and the commit hook do that work.
  // FULL syncs the WAL at each commit; NORMAL leaves syncing to checkpoints.
  std::string pragmas = fmt::format(
      "PRAGMA journal_mode=WAL; PRAGMA synchronous={}; PRAGMA busy_timeout=5000; "
      "PRAGMA wal_autocheckpoint=0; PRAGMA journal_size_limit={};",
      sync == SyncMode::Full ? "FULL" : "NORMAL", walLimitBytes);
  if (sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
    return Fail(db, "initialise");
  if (auto s = storage->Prepare(); !s) return s.error();
  storage->StartCheckpointer(file, walLimitBytes);
  return std::unique_ptr<Storage>(std::move(storage));
}

}  // namespace skyduel::cloud

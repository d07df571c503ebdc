/*
 * Copies the service's database to a file and back, choosing SQLite or PostgreSQL by the form of
 * `db`. The SQLite path works in process: SqliteFile holds the handles, Copy moves the pages and
 * CheckCopy inspects the copy, after a backup but before a restore touches its target. The
 * PostgreSQL path splits the password from the URL and starts pg_dump or pg_restore through Run,
 * while a separate PgLink checks for other connections and adjusts the event numbers afterwards.
 * Each step returns a Status, and the first failure ends the operation.
 */
#include "services/cloud/backup.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "services/cloud/postgres_link.h"
#include "services/cloud/sqlite_storage.h"
#include "services/cloud/storage.h"
#include "services/protocol/cloud/error_kinds.h"

extern char** environ;

namespace skyduel::cloud {
namespace {

Error Unusable(std::string why) {
  return MakeError(kind::kBadRequest, std::move(why));
}

// A copy holds password and session hashes, as the database does: the
// file is the operator's alone before its first byte is written.
Status MakePrivate(const std::string& file) {
  // The mode given to open counts only when the file is created, so fchmod also narrows a file
  // that was there before.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    return MakeError(kind::kUnavailable, "cannot write " + file + ": " + std::strerror(errno));
  const bool ok = ::fchmod(fd, 0600) == 0;
  ::close(fd);
  if (!ok) return MakeError(kind::kUnavailable, "cannot make " + file + " private");
  return Ok{};
}

// One SQLite handle, closed with its owner.
struct SqliteFile {
  // SQLite usually sets the handle even when opening fails, so the message can be read from it and
  // the destructor still has to close it. Pass this struct by reference: a copied one would close
  // the handle twice.
  sqlite3* db = nullptr;
  ~SqliteFile() { sqlite3_close_v2(db); }
  Status Open(const std::string& path, int flags) {
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) == SQLITE_OK) return Ok{};
    return MakeError(kind::kUnavailable,
                     "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
  }
};

// Everything of `from` into `to`, in one step: one consistent snapshot,
// however busy the service writing `from` is.
Status Copy(SqliteFile& from, SqliteFile& to, const std::string& what) {
  sqlite3_backup* b = sqlite3_backup_init(to.db, "main", from.db, "main");
  if (!b) return MakeError(kind::kUnavailable, what + ": " + sqlite3_errmsg(to.db));
  int rc = SQLITE_BUSY;
  // Starting from SQLITE_BUSY enters the loop. A busy or locked database is retried up to 100
  // times with 50 ms between, about 5 seconds of sleep in all; another code ends the loop at once.
  // A step of -1 asks for all remaining pages.
  for (int attempt = 0; attempt < 100 && (rc == SQLITE_BUSY || rc == SQLITE_LOCKED); ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    rc = sqlite3_backup_step(b, -1);
  }
  sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE) return MakeError(kind::kUnavailable, what + ": " + sqlite3_errstr(rc));
  return Ok{};
}

// A copy we made: intact, with the service's tables.
Status CheckCopy(SqliteFile& copy, const std::string& path) {
  // Both flags stay false when a query fails, so a file that is no database is reported as
  // damaged. quick_check answers "ok" for an intact file, and the count must be 3, one for each
  // named table; further tables do not matter.
  bool intact = false, ours = false;
  auto check = [](void* flag, int, char** values, char**) {
    *static_cast<bool*>(flag) = values[0] && std::string(values[0]) == "ok";
    return 0;
  };
  auto count = [](void* flag, int, char** values, char**) {
    *static_cast<bool*>(flag) = values[0] && std::string(values[0]) == "3";
    return 0;
  };
  sqlite3_exec(copy.db, "PRAGMA quick_check", check, &intact, nullptr);
  sqlite3_exec(copy.db,
               "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
               "('tree', 'accounts', 'sessions')",
               count, &ours, nullptr);
  if (!intact) return Unusable(path + " is damaged or not a database");
  if (!ours) return Unusable(path + " is not a skyduel-cloud database");
  return Ok{};
}

Status SqliteBackUp(const std::string& source, const std::string& file) {
  if (!std::filesystem::exists(source)) return Unusable("no database at " + source);
  SqliteFile from, to;
  if (auto s = from.Open(source, SQLITE_OPEN_READONLY); !s) return s;
  sqlite3_busy_timeout(from.db, 5000);
  // Must come before SQLite opens the file, which then finds it already private; an empty file is
  // a valid empty database to SQLite.
  if (auto s = MakePrivate(file); !s) return s;
  if (auto s = to.Open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE); !s) return s;
  if (auto s = Copy(from, to, "backup"); !s) return s;
  return CheckCopy(to, file);
}

Status SqliteRestore(const std::string& target, const std::string& file) {
  SqliteFile from;
  if (auto s = from.Open(file, SQLITE_OPEN_READONLY); !s) return s;
  if (auto s = CheckCopy(from, file); !s) return s;
  // A node answers from its own memory: it must not run on the file now.
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
  // The permissions below need an existing file, so a missing target is created first. The inner
  // scope closes that handle before TakeSqliteFile is called.
  if (!std::filesystem::exists(target)) {
    SqliteFile create;
    if (auto s = create.Open(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE); !s) return s;
  }
  std::filesystem::permissions(
      target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
  auto owner = TakeSqliteFile(target);
  if (!owner) return MakeError(owner.error().kind, owner.error().message + "; stop it first");
  SqliteFile to;
  // The status is kept rather than returned at once, so that the owner's descriptor is held
  // throughout the copy and closed on failure as well.
  Status copied = to.Open(target, SQLITE_OPEN_READWRITE);
  if (copied) copied = Copy(from, to, "restore");
  ::close(owner.value());
  return copied;
}

// The URL's settings as a libpq keyword string without the password, and
// the password apart.
Status SplitPassword(const std::string& url, std::string& conninfo, std::string& password) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
  if (!options) {
    std::string why = error ? error : "a malformed PostgreSQL URL";
    PQfreemem(error);
    return Unusable(why);
  }
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    if (!o->val || !*o->val) continue;
    if (std::string(o->keyword) == "password") {
      password = o->val;
      continue;
    }
    std::string value;
    for (const char* c = o->val; *c; ++c) {
      // libpq ends a quoted value at a bare quote, so quotes and backslashes are escaped: a user
      // a'b becomes user='a\'b'.
      if (*c == '\\' || *c == '\'') value += '\\';
      value += *c;
    }
    conninfo += std::string(conninfo.empty() ? "" : " ") + o->keyword + "='" + value + "'";
  }
  PQconninfoFree(options);
  return Ok{};
}

// Runs `program` (found on PATH) with `args`, no shell between, and the
// password in its environment only.
Status Run(const std::string& program, const std::vector<std::string>& args,
           const std::string& password) {
  std::vector<std::string> env;
  // An inherited PGPASSWORD is dropped even when the URL has no password, so the child never uses
  // one meant for something else.
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("PGPASSWORD=", 0) != 0) env.emplace_back(*e);
  if (!password.empty()) env.push_back("PGPASSWORD=" + password);
  // These arrays only point into program, args and env, which must outlive the spawn. env has to
  // be complete before its pointers are taken, since growing the vector could move the strings.
  std::vector<char*> argv{const_cast<char*>(program.c_str())}, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
    return MakeError(kind::kUnavailable, "cannot run " + program + " (is it installed?)");
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal counts as failure too, not just a nonzero exit code.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return MakeError(kind::kUnavailable, program + " failed; see what it said above");
  return Ok{};
}

Status PostgresBackUp(const std::string& url, const std::string& file) {
  std::string conninfo, password;
  if (auto s = SplitPassword(url, conninfo, password); !s) return s;
  if (auto s = MakePrivate(file); !s) return s;
  return Run("pg_dump", {"--format=custom", "--file=" + file, "--dbname=" + conninfo}, password);
}

Status PostgresRestore(const std::string& url, const std::string& file) {
  if (!std::filesystem::exists(file)) return Unusable("no backup at " + file);
  PgLink link(url, "SET client_min_messages TO warning");
  if (auto s = link.Open(); !s) return s;
  // The link's own session is left out of the count, and pg_restore connects only afterwards, so
  // anything but 0 is someone else.
  auto others = link.Run(
      "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
      "pg_backend_pid()");
  if (!others->Ok()) return link.Fail("ask who is connected");
  if (others->Text(0, 0) != "0")
    return MakeError(kind::kUnavailable, "nodes are connected to the database; stop them first");
  std::string conninfo, password;
  if (auto s = SplitPassword(url, conninfo, password); !s) return s;
  // --if-exists keeps the drops of --clean from failing on a fresh database, which would abort the
  // single transaction. --no-owner leaves the restored objects to the connecting role.
  if (auto s = Run("pg_restore",
                   {"--clean", "--if-exists", "--no-owner", "--single-transaction",
                    "--dbname=" + conninfo, file},
                   password);
      !s)
    return s;
  using namespace std::chrono;
  // Milliseconds times 1000 give a number on a microsecond scale. With the clock at
  // 1,700,000,000,000 ms, a restored seq of 5 becomes 1,700,000,000,000,000; GREATEST keeps a seq
  // that is already higher.
  const auto now =
      duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() * 1000;
  if (!link.Exec("DELETE FROM changes") ||
      !link.Exec("UPDATE revision SET seq = GREATEST(seq, $1) WHERE id = 1", {std::to_string(now)}))
    return link.Fail("renumber the events");
  return Ok{};
}

}  // namespace

Status BackUp(const std::string& db, const std::string& dataDir, const std::string& file) {
  if (IsPostgresUrl(db)) return PostgresBackUp(db, file);
  auto source = SqliteFileOf(db, dataDir);
  if (!source) return source.error();
  return SqliteBackUp(source.value(), file);
}

Status Restore(const std::string& db, const std::string& dataDir, const std::string& file) {
  if (IsPostgresUrl(db)) return PostgresRestore(db, file);
  auto target = SqliteFileOf(db, dataDir);
  if (!target) return target.error();
  return SqliteRestore(target.value(), file);
}

}  // namespace skyduel::cloud

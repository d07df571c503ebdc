#pragma once
// One libpq connection that is made again, with back-off, when it breaks:
// at most one attempt per interval, so that a database that is down is
// not hammered, and calls fail fast until then. Not thread-safe: each user
// holds its own link (or a lock around it).

#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "services/cloud/storage.h"

namespace skyduel::cloud {

// Owns one PGresult.
class PgResult {
 public:
  explicit PgResult(PGresult* r) : r_(r) {}
  ~PgResult() { PQclear(r_); }
  PgResult(const PgResult&) = delete;
  PgResult& operator=(const PgResult&) = delete;
  bool Ok() const;
  bool UniqueViolation() const;
  int Rows() const { return PQntuples(r_); }
  std::string Text(int row, int col) const;

 private:
  PGresult* r_;
};

class PgLink {
 public:
  // `settings` runs on every new connection (durability, quiet notices).
  PgLink(std::string url, std::string settings);
  ~PgLink();
  PgLink(const PgLink&) = delete;
  PgLink& operator=(const PgLink&) = delete;

  // Connects now; the error says why not.
  Status Open();
  // A live connection, made again if it broke and the back-off allows.
  Status Connected();
  bool Broken() const { return !conn_ || PQstatus(conn_) != CONNECTION_OK; }

  // Every value goes as a parameter, never into the SQL text.
  std::unique_ptr<PgResult> Run(const char* sql, const std::vector<std::string>& params = {});
  bool Exec(const char* sql, const std::vector<std::string>& params = {});
  // Sends every statement at once and then reads their results, in order:
  // one round trip. After the first that fails, the rest are not run
  // (their results say PGRES_PIPELINE_ABORTED). Empty when sending failed.
  struct Statement {
    const char* sql;
    std::vector<std::string> params;
  };
  std::vector<std::unique_ptr<PgResult>> Pipeline(const std::vector<Statement>& statements);
  Error Fail(const char* what) const;

  // Runs `once` (which may run twice) on a live connection, and again on
  // a new one when the connection broke under it.
  template <class Once>
  auto Retried(Once once) -> decltype(once()) {
    if (auto s = Connected(); !s) return s.error();
    auto result = once();
    if (result || !Broken()) return result;
    if (auto s = Connected(); !s) return s.error();
    return once();
  }

  PGconn* Raw() { return conn_; }

 private:
  PGconn* Connect() const;

  const std::string url_;
  const std::string settings_;
  PGconn* conn_ = nullptr;
  std::chrono::steady_clock::time_point nextAttempt_{};
  std::chrono::milliseconds backoff_;
};

// A text[] (or bigint[]) literal of `items`, each quoted and escaped.
std::string ArrayLiteral(const std::vector<std::string>& items);

}  // namespace skyduel::cloud

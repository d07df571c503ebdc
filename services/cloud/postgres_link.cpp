/*
 * Wraps a libpq connection that can be made again after it breaks, and runs statements on it
 * singly or as one pipeline. Callers pass through Connected, often by way of Retried, before
 * running SQL; Run and Pipeline never reconnect themselves and report failure through their
 * results. The connection, the back-off and the time of the next attempt are the state shared
 * between calls.
 */
#include "services/cloud/postgres_link.h"

#include <algorithm>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "services/protocol/cloud/error_kinds.h"

namespace skyduel::cloud {
namespace {

constexpr std::chrono::milliseconds kMinBackoff{100};
constexpr std::chrono::milliseconds kMaxBackoff{5000};

}  // namespace

// A query that finds no rows is still Ok; a null result counts as a fatal error in libpq and is
// not.
bool PgResult::Ok() const {
  auto s = PQresultStatus(r_);
  return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

bool PgResult::UniqueViolation() const {
  const char* state = PQresultErrorField(r_, PG_DIAG_SQLSTATE);
  return state && std::string(state) == "23505";
}

// NULL and an empty string both come out as "".
std::string PgResult::Text(int row, int col) const {
  return PQgetisnull(r_, row, col)
             ? std::string()
             : std::string(PQgetvalue(r_, row, col),
                           static_cast<std::size_t>(PQgetlength(r_, row, col)));
}

PgLink::PgLink(std::string url, std::string settings)
    : url_(std::move(url)), settings_(std::move(settings)), backoff_(kMinBackoff) {}

PgLink::~PgLink() {
  PQfinish(conn_);
}

PGconn* PgLink::Connect() const {
  // A database that does not answer is given up on, rather than waited for.
  const char* keys[] = {"dbname", "connect_timeout", nullptr};
  const char* values[] = {url_.c_str(), "5", nullptr};
  // The final 1 lets "dbname" hold a whole connection URL. "connect_timeout" comes after it and so
  // overrides one given in the URL.
  PGconn* conn = PQconnectdbParams(keys, values, 1);
  if (PQstatus(conn) == CONNECTION_OK && !settings_.empty()) {
    PgResult r(PQexec(conn, settings_.c_str()));
    if (!r.Ok()) {
      PQfinish(conn);
      return nullptr;
    }
  }
  // A failed connection is returned as well, so that Open can read its error message; null stands
  // for refused settings.
  return conn;
}

Status PgLink::Open() {
  PQfinish(conn_);
  conn_ = Connect();
  if (!Broken()) return Ok{};
  // The message belongs to the connection, so it is copied before PQfinish frees it.
  Error e = MakeError(kind::kUnavailable, std::string("cannot connect to PostgreSQL: ") +
                                              (conn_ ? PQerrorMessage(conn_) : "settings refused"));
  PQfinish(conn_);
  conn_ = nullptr;
  return e;
}

Status PgLink::Connected() {
  // libpq notices a dead server only when a call on it fails, so this can pass on a connection
  // that is already lost; Retried covers that case.
  if (!Broken()) return Ok{};
  const auto now = std::chrono::steady_clock::now();
  if (now < nextAttempt_) return MakeError(kind::kUnavailable, "the database connection is down");
  if (Open()) {
    backoff_ = kMinBackoff;
    spdlog::info("reconnected to PostgreSQL");
    return Ok{};
  }
  nextAttempt_ = now + backoff_;
  // Failures in a row set waits of 100, 200, 400, 800, 1600, 3200 and then 5000 ms; a success here
  // starts again at 100.
  backoff_ = std::min(backoff_ * 2, kMaxBackoff);
  return MakeError(kind::kUnavailable, "cannot reconnect to PostgreSQL");
}

std::unique_ptr<PgResult> PgLink::Run(const char* sql, const std::vector<std::string>& params) {
  std::vector<const char*> values;
  std::vector<int> lengths;
  for (const auto& p : params) {
    // Only pointers are kept, so `params` must outlive the call. Values go as text, which libpq
    // reads up to the first zero byte.
    values.push_back(p.c_str());
    lengths.push_back(static_cast<int>(p.size()));
  }
  return std::make_unique<PgResult>(PQexecParams(conn_, sql, static_cast<int>(values.size()),
                                                 nullptr, values.data(), lengths.data(), nullptr,
                                                 0));
}

std::vector<std::unique_ptr<PgResult>> PgLink::Pipeline(const std::vector<Statement>& statements) {
  std::vector<std::unique_ptr<PgResult>> results;
  if (!PQenterPipelineMode(conn_)) return results;
  bool sent = true;
  for (const auto& st : statements) {
    std::vector<const char*> values;
    for (const auto& p : st.params) values.push_back(p.c_str());
    sent = sent && PQsendQueryParams(conn_, st.sql, static_cast<int>(values.size()), nullptr,
                                     values.data(), nullptr, nullptr, 0);
  }
  sent = sent && PQpipelineSync(conn_);
  if (sent) {
    for (std::size_t i = 0; i < statements.size(); ++i) {
      PGresult* r = PQgetResult(conn_);
      if (!r) break;
      // Each statement's results end with a null; reading up to it makes the next PQgetResult
      // belong to the next statement.
      results.push_back(std::make_unique<PgResult>(r));
      while (PGresult* more = PQgetResult(conn_)) PQclear(more);  // up to the query's end
    }
    // The sync's own result closes the round.
    while (PGresult* r = PQgetResult(conn_)) {
      // The sync result has to be read too, as libpq will not leave pipeline mode with results
      // pending.
      const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
      PQclear(r);
      if (sync) break;
    }
  }
  PQexitPipelineMode(conn_);
  // A round cut short returns nothing at all, so a caller that finds the list non-empty may index
  // it by statement.
  if (results.size() != statements.size()) results.clear();
  return results;
}

bool PgLink::Exec(const char* sql, const std::vector<std::string>& params) {
  return Run(sql, params)->Ok();
}

Error PgLink::Fail(const char* what) const {
  // The message is that of the connection's latest operation, so call this before sending anything
  // else, a ROLLBACK included.
  return MakeError(kind::kUnavailable,
                   fmt::format("{}: {}", what, conn_ ? PQerrorMessage(conn_) : "no connection"));
}

std::string ArrayLiteral(const std::vector<std::string>& items) {
  std::string out = "{";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    out += '"';
    for (char c : items[i]) {
      // The items a and b"c give {"a","b\"c"}, and no items give {}. Inside quotes, commas, braces
      // and the word NULL are plain text.
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

}  // namespace skyduel::cloud

#pragma once
// A PostgreSQL server for one run of tests or benchmarks, from Debian's
// server binaries: a fresh folder in /tmp, a socket there (and loopback on
// a free port when asked), trust for local users, stopped and removed with
// the object. As root it runs as "nobody", since PostgreSQL refuses root.

#include <string>

namespace skyduel::tools {

class ThrowawayPostgres {
 public:
  explicit ThrowawayPostgres(bool loopback = false);
  ~ThrowawayPostgres();
  ThrowawayPostgres(const ThrowawayPostgres&) = delete;
  ThrowawayPostgres& operator=(const ThrowawayPostgres&) = delete;

  bool Running() const { return !url_.empty(); }
  const std::string& WhyNot() const { return whyNot_; }
  // A libpq URI of its "postgres" database.
  const std::string& Url() const { return url_; }
  // Where initdb, pg_ctl and pgbench are.
  const std::string& BinDir() const { return bin_; }

 private:
  std::string Run(const std::string& command) const;
  std::string bin_, dir_, asUser_, url_, whyNot_;
};

// `url` naming database `name` instead, every other setting kept; empty
// (and `why` says why) when `url` cannot be read.
std::string UrlWithDatabase(const std::string& url, const std::string& name, std::string& why);
// Runs one statement on `url`; false (and `why`) when it fails.
bool ExecuteSql(const std::string& url, const std::string& sql, std::string& why);

}  // namespace skyduel::tools

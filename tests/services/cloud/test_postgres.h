#pragma once
// A fresh PostgreSQL database for one test, dropped at its end, in the
// server the whole run shares: the one `./dev test` started (its address in
// SKYDUEL_TEST_POSTGRES), or else a throwaway one this process starts in a
// temporary directory when the machine has the server binaries. Where the
// run was promised a server, a test without one fails; elsewhere it skips.

#include <gtest/gtest.h>

#include <string>

namespace skyduel::test {

class PostgresDatabase {
 public:
  PostgresDatabase();
  ~PostgresDatabase();
  PostgresDatabase(const PostgresDatabase&) = delete;
  PostgresDatabase& operator=(const PostgresDatabase&) = delete;

  bool Ready() const { return !url_.empty(); }
  // A libpq URI of the database.
  const std::string& Url() const { return url_; }
  const std::string& WhyNot() const { return whyNot_; }

 private:
  std::string name_;
  std::string url_;
  std::string whyNot_;
};

// Whether this run was given a server (and so must not skip).
bool PostgresPromised();

}  // namespace skyduel::test

// In a test body or SetUp: the database `db`, or the test skips (fails
// when a server was promised).
#define SKYDUEL_NEED_POSTGRES(db)                                       \
  do {                                                                  \
    if (!(db).Ready()) {                                                \
      if (::skyduel::test::PostgresPromised()) FAIL() << (db).WhyNot(); \
      GTEST_SKIP() << (db).WhyNot();                                    \
    }                                                                   \
  } while (0)

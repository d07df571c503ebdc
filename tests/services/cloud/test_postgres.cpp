/*
 * Finds one PostgreSQL server per process and creates a separate database in it for each
 * PostgresDatabase object. The server is looked up on first use and then shared, so it outlives
 * the single tests. The constructor leaves either a URL or a reason, and the destructor uses the
 * URL to decide whether there is anything to drop.
 */
#include "tests/services/cloud/test_postgres.h"

#include <stdlib.h>
#include <unistd.h>

#include <random>

#include "tools/throwaway_postgres/throwaway_postgres.h"

namespace skyduel::test {
namespace {

// The server's address, and why there is none.
struct Server {
  std::string url;
  std::string whyNot;
};

// Both statics are initialized once, on the first call; `own` is static too, so the server it
// holds lasts until the process exits.
const Server& TheServer() {
  static Server server = [] {
    if (PostgresPromised()) return Server{std::getenv("SKYDUEL_TEST_POSTGRES"), ""};
    static tools::ThrowawayPostgres own;
    return Server{own.Url(), own.WhyNot()};
  }();
  return server;
}

}  // namespace

bool PostgresPromised() {
  const char* promised = std::getenv("SKYDUEL_TEST_POSTGRES");
  return promised && *promised;
}

PostgresDatabase::PostgresDatabase() {
  const Server& server = TheServer();
  if (server.url.empty()) {
    whyNot_ = server.whyNot;
    return;
  }
  std::random_device rd;
  // The process id and a random number keep test processes that share a server from choosing the
  // same name.
  name_ = "skyduel_test_" + std::to_string(getpid()) + "_" + std::to_string(rd() % 1000000);
  if (!tools::ExecuteSql(server.url, "CREATE DATABASE " + name_ + " TEMPLATE template0", whyNot_)) {
    whyNot_ = "cannot create a test database in " + server.url + ": " + whyNot_;
    return;
  }
  url_ = tools::UrlWithDatabase(server.url, name_, whyNot_);
}

PostgresDatabase::~PostgresDatabase() {
  if (url_.empty()) return;
  std::string why;
  // Connects through the server's URL, since PostgreSQL refuses to drop the database a session is
  // connected to; FORCE ends sessions a test left open.
  tools::ExecuteSql(TheServer().url, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)", why);
}

}  // namespace skyduel::test

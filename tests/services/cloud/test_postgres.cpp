#include "tests/services/cloud/test_postgres.h"

#include <libpq-fe.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>

namespace skyduel::test {
namespace {

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

std::string FindBin() {
  for (const char* dir : {"/usr/lib/postgresql/15/bin", "/usr/lib/postgresql/16/bin",
                          "/usr/lib/postgresql/17/bin", "/usr/local/bin"})
    if (std::filesystem::exists(std::string(dir) + "/initdb") &&
        std::filesystem::exists(std::string(dir) + "/pg_ctl"))
      return dir;
  return "";
}

// This process's own server, on a socket in a private directory. As root
// it runs as "nobody", since PostgreSQL refuses to run as root.
class OwnServer {
 public:
  OwnServer() {
    bin_ = FindBin();
    if (bin_.empty()) {
      whyNot_ = "no PostgreSQL server binaries on this machine (./dev test starts one)";
      return;
    }
    char tmpl[] = "/tmp/skyduel-pg-XXXXXX";
    dir_ = mkdtemp(tmpl);
    if (geteuid() == 0) {
      asUser_ = "runuser -u nobody -- ";
      std::filesystem::permissions(dir_, std::filesystem::perms::all);
    }
    std::string init =
        RunCommand(asUser_ + bin_ + "/initdb -D " + dir_ + "/data -A trust -U skyduel");
    std::string start =
        RunCommand(asUser_ + bin_ + "/pg_ctl -D " + dir_ + "/data -w -l " + dir_ + "/log -o \"-k " +
                   dir_ + " -c listen_addresses='' -p 5432\" start");
    if (start.find("server started") == std::string::npos) {
      whyNot_ = "could not start PostgreSQL: " + init + start;
      return;
    }
    url_ = "postgresql://skyduel@/postgres?host=" + dir_ + "&port=5432";
  }
  ~OwnServer() {
    if (!url_.empty())
      RunCommand(asUser_ + bin_ + "/pg_ctl -D " + dir_ + "/data -m immediate stop");
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  const std::string& Url() const { return url_; }
  const std::string& WhyNot() const { return whyNot_; }

 private:
  std::string bin_, dir_, asUser_, url_, whyNot_;
};

// The server's address, and why there is none.
struct Server {
  std::string url;
  std::string whyNot;
};

const Server& TheServer() {
  static Server server = [] {
    if (const char* promised = std::getenv("SKYDUEL_TEST_POSTGRES"); promised && *promised)
      return Server{promised, ""};
    static OwnServer own;
    return Server{own.Url(), own.WhyNot()};
  }();
  return server;
}

// `url` with its database replaced by `name`: "postgresql://USER@/NAME?..."
// keeps every other setting of the URI.
std::string WithDatabase(const std::string& url, const std::string& name, std::string& why) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
  if (!options) {
    why = error ? error : "a malformed PostgreSQL URI";
    PQfreemem(error);
    return "";
  }
  std::string user, query;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    if (!o->val || !*o->val) continue;
    const std::string key = o->keyword;
    if (key == "user")
      user = o->val;
    else if (key == "host" || key == "port" || key == "password" || key == "sslmode")
      query += (query.empty() ? "?" : "&") + key + "=" + o->val;
  }
  PQconninfoFree(options);
  return "postgresql://" + user + "@/" + name + query;
}

bool Execute(const std::string& url, const std::string& sql, std::string& why) {
  PGconn* conn = PQconnectdb(url.c_str());
  bool ok = PQstatus(conn) == CONNECTION_OK;
  if (ok) {
    PGresult* r = PQexec(conn, sql.c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) why = PQresultErrorMessage(r);
    PQclear(r);
  } else {
    why = PQerrorMessage(conn);
  }
  PQfinish(conn);
  return ok;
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
  name_ = "skyduel_test_" + std::to_string(getpid()) + "_" + std::to_string(rd() % 1000000);
  if (!Execute(server.url, "CREATE DATABASE " + name_ + " TEMPLATE template0", whyNot_)) {
    whyNot_ = "cannot create a test database in " + server.url + ": " + whyNot_;
    return;
  }
  url_ = WithDatabase(server.url, name_, whyNot_);
}

PostgresDatabase::~PostgresDatabase() {
  if (url_.empty()) return;
  std::string why;
  Execute(TheServer().url, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)", why);
}

}  // namespace skyduel::test

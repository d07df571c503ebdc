/*
 * Runs a private PostgreSQL server through shell commands and offers two libpq helpers for working
 * with its URL. The constructor finds the binaries, makes a folder, runs initdb and then pg_ctl.
 * url_ is filled only once the server reports that it started, and that alone marks it as running.
 * The destructor stops the server before deleting the folder it works in.
 */
#include "tools/throwaway_postgres/throwaway_postgres.h"

#include <libpq-fe.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>

namespace skyduel::tools {
namespace {

std::string FindBin() {
  std::string best;
  std::error_code ec;
  // The error_code overload makes a missing directory an empty loop rather than an exception, so
  // the result is then an empty string.
  for (const auto& version : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
    const std::string bin = version.path().string() + "/bin";
    if (std::filesystem::exists(bin + "/initdb") && std::filesystem::exists(bin + "/pg_ctl") &&
        bin > best)
      best = bin;
  }
  return best;
}

}  // namespace

ThrowawayPostgres::ThrowawayPostgres(bool loopback) {
  bin_ = FindBin();
  if (bin_.empty()) {
    whyNot_ = "no PostgreSQL server binaries on this machine (Debian's postgresql package)";
    return;
  }
  char tmpl[] = "/tmp/skyduel-pg-XXXXXX";
  if (!mkdtemp(tmpl)) {
    whyNot_ = "cannot make a folder in /tmp";
    return;
  }
  dir_ = tmpl;
  if (geteuid() == 0) {
    // From its own folder: nobody may not be allowed into ours.
    asUser_ = "cd " + dir_ + " && runuser -u nobody -- ";
    // mkdtemp opens the folder to its owner only, so "nobody" could not create the data directory
    // in it without this. From here on Run puts asUser_ before every command.
    std::filesystem::permissions(dir_, std::filesystem::perms::all);
  }
  const std::string init = Run(bin_ + "/initdb -D " + dir_ + "/data -A trust -U skyduel");
  std::random_device rd;
  // A port only loopback sees; one taken by another program is tried again.
  for (int attempt = 0; attempt < 20 && url_.empty(); ++attempt) {
    // Loopback ports fall in 20000 to 59999, with a new draw on each attempt. Without loopback the
    // URL points at the socket in this object's own folder, so a fixed number does and one attempt
    // is enough.
    const int port = loopback ? 20000 + static_cast<int>(rd() % 40000) : 5432;
    const std::string listen = loopback ? "127.0.0.1" : "";
    const std::string start =
        Run(bin_ + "/pg_ctl -D " + dir_ + "/data -w -t 60 -l " + dir_ + "/log -o \"-k " + dir_ +
            " -c listen_addresses='" + listen + "' -p " + std::to_string(port) +
            " -c max_connections=300\" start");
    // Success is read from pg_ctl's output, as Run returns no exit status. whyNot_ can keep the
    // text of an earlier failed attempt, so ask Running() first.
    if (start.find("server started") != std::string::npos)
      url_ = "postgresql://skyduel@/postgres?host=" + (loopback ? listen : dir_) +
             "&port=" + std::to_string(port);
    else
      whyNot_ = "could not start PostgreSQL: " + init + start;
    if (!loopback) break;
  }
}

ThrowawayPostgres::~ThrowawayPostgres() {
  // An immediate stop skips the orderly shutdown, which costs nothing as the data is deleted next.
  if (!url_.empty()) Run(bin_ + "/pg_ctl -D " + dir_ + "/data -m immediate stop");
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

std::string ThrowawayPostgres::Run(const std::string& command) const {
  std::string out;
  // Error output is merged into the returned text, so a failure message reaches whyNot_.
  FILE* p = popen((asUser_ + command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

std::string UrlWithDatabase(const std::string& url, const std::string& name, std::string& why) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
  if (!options) {
    why = error ? error : "a malformed PostgreSQL URI";
    PQfreemem(error);
    return "";
  }
  std::string user, query;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    // libpq lists every option it knows, and those the URL did not set have no value.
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

bool ExecuteSql(const std::string& url, const std::string& sql, std::string& why) {
  PGconn* conn = PQconnectdb(url.c_str());
  bool ok = PQstatus(conn) == CONNECTION_OK;
  if (ok) {
    PGresult* r = PQexec(conn, sql.c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    // The message belongs to the result, so it is copied before PQclear frees it.
    if (!ok) why = PQresultErrorMessage(r);
    PQclear(r);
  } else {
    why = PQerrorMessage(conn);
  }
  // libpq wants PQfinish even after a failed connection, so both paths end here.
  PQfinish(conn);
  return ok;
}

}  // namespace skyduel::tools

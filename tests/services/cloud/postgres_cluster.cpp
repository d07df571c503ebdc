/*
 * Starts a private PostgreSQL server with shell commands and deletes it with its directory
 * afterwards. The constructor finds the binaries, runs initdb and then pg_ctl, and ends either
 * running or with a stored reason, so a caller checks that before using the URL. The destructor
 * stops the server before removing its files.
 */
#include "tests/services/cloud/postgres_cluster.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace skyduel::test {
namespace {

std::string FindBin() {
  for (const char* dir :
       {"/usr/local/bin", "/usr/lib/postgresql/15/bin", "/usr/lib/postgresql/16/bin"})
    if (std::filesystem::exists(std::string(dir) + "/initdb") &&
        std::filesystem::exists(std::string(dir) + "/pg_ctl"))
      return dir;
  return "";
}

constexpr int kPort = 5432;  // only a socket file in our own directory; no TCP port is opened

}  // namespace

PostgresCluster::PostgresCluster() {
  bin_ = FindBin();
  if (bin_.empty()) {
    whyNot_ = "no PostgreSQL server binaries on this machine";
    return;
  }
  char tmpl[] = "/tmp/skyduel-pg-XXXXXX";
  dir_ = mkdtemp(tmpl);
  if (geteuid() == 0) {
    // Run puts this in front of its commands, so nobody has to create files here; mkdtemp gave the
    // directory to root with mode 0700.
    asUser_ = "runuser -u nobody -- ";
    std::filesystem::permissions(dir_, std::filesystem::perms::all);
  }
  std::string init = Run(bin_ + "/initdb -D " + dir_ + "/data -A trust -U skyduel");
  std::string start =
      Run(bin_ + "/pg_ctl -D " + dir_ + "/data -w -l " + dir_ + "/log -o \"-k " + dir_ +
          " -c listen_addresses='' -p " + std::to_string(kPort) + " -c fsync=on\" start");
  running_ = start.find("server started") != std::string::npos;
  if (!running_) whyNot_ = "could not start PostgreSQL: " + init + start;
}

PostgresCluster::~PostgresCluster() {
  // An immediate stop skips the shutdown checkpoint, which costs nothing as the data is deleted
  // next.
  if (running_) Run(bin_ + "/pg_ctl -D " + dir_ + "/data -m immediate stop");
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

std::string PostgresCluster::Url() const {
  return "postgresql://skyduel@/postgres?host=" + dir_ + "&port=" + std::to_string(kPort);
}

std::string PostgresCluster::Run(const std::string& command) const {
  std::string out;
  FILE* p = popen((asUser_ + command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

}  // namespace skyduel::test

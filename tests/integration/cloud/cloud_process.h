#pragma once
// Runs the real skyduel-cloud binary on a loopback port chosen at run time,
// with its own data directory, and stops it at the end of the test.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/services/cloud/test_postgres.h"

namespace skyduel::test {

class CloudProcess {
 public:
  // Extra switches go after the defaults (fast password hashing, operator
  // key file, development issuer).
  explicit CloudProcess(std::vector<std::string> extraArgs = {});
  ~CloudProcess();

  // Before Start: log at `level` into `file` instead of the test's stderr.
  void LogTo(std::string level, std::string file) {
    logLevel_ = std::move(level);
    logFile_ = std::move(file);
  }

  // Before Start: the open-files limit (soft and hard) the server runs with.
  void LimitOpenFiles(int files) { openFiles_ = files; }

  // Before Start: an admin listener on a free port (AdminPort()).
  void UseAdmin() { admin_ = true; }
  // Before Start: the operator key in `file` (shared by several nodes)
  // instead of one of this server's own.
  void UseAdminKey(std::string file, std::string key) {
    adminKeyFile_ = std::move(file);
    adminKey_ = std::move(key);
  }
  int AdminPort() const { return adminPort_; }

  // Starts the server; `port` 0 picks a free one, otherwise reuses it.
  bool Start(int port = 0);
  void Kill(int signal);  // and waits for the process
  // Sends `signal` without waiting; Wait() then waits for the exit.
  void Signal(int signal);
  void Wait();
  bool Restart() { return Start(port_); }

  int Port() const { return port_; }
  std::string Url() const { return "ws://127.0.0.1:" + std::to_string(port_); }
  const std::string& DataDir() const { return dataDir_; }
  const std::string& AdminKeyFile() const { return adminKeyFile_; }
  const std::string& AdminKey() const { return adminKey_; }
  bool Running() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  // The exit status of the last process that ended.
  int LastExitStatus() const { return exitStatus_; }

 private:
  std::vector<std::string> extraArgs_;
  std::string logLevel_ = "warn";
  std::string logFile_;
  std::string dataDir_;
  std::string adminKeyFile_;
  std::string adminKey_;
  pid_t pid_ = -1;
  int port_ = 0;
  bool admin_ = false;
  int adminPort_ = 0;
  int openFiles_ = 0;
  int exitStatus_ = -1;
};

// The path of a binary next to the tests (SKYDUEL_BIN).
std::string BinaryPath(const std::string& name);

// The storage a test's server runs on: "sqlite" (a file in its data
// folder) or "postgres" (a fresh database in the run's server).
class TestBackend {
 public:
  explicit TestBackend(const std::string& name);
  // Whether the storage is there; a test without it skips or fails as
  // SKYDUEL_NEED_POSTGRES does.
  bool Ready() const { return !postgres_ || postgres_->Ready(); }
  const std::string& WhyNot() const;
  // The server's switches for it.
  std::vector<std::string> Args() const;

 private:
  std::unique_ptr<PostgresDatabase> postgres_;
};

}  // namespace skyduel::test

#define SKYDUEL_NEED_BACKEND(backend) SKYDUEL_NEED_POSTGRES(backend)

namespace skyduel::test {}  // namespace skyduel::test

#pragma once
// The real skyduel-relay binary, started on a loopback port it picks itself
// (or as `args` say), with its log kept in a temporary file; stopped with
// SIGTERM at the end, at once unless `args` give it time to drain.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "services/protocol/relay/endpoint.h"

extern char** environ;

namespace relay_test {

class RelayProcess {
 public:
  // `args` come after the defaults; a "--listen" among them replaces port 0,
  // a "--drain-seconds" the stop at once.
  explicit RelayProcess(std::vector<std::string> args = {}) {
    const char* bin = std::getenv("SKYDUEL_BIN");
    std::string path = std::string(bin ? bin : SKYDUEL_BINARY_DIR "/bin") + "/skyduel-relay";
    char logTemplate[] = "/tmp/skyduel-relay-log-XXXXXX";
    int logFd = mkstemp(logTemplate);
    logPath_ = logTemplate;
    int out[2];
    if (logFd < 0 || pipe(out) != 0) return;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, logFd, STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> all = {path, "--log-level", "info"};
    if (std::find(args.begin(), args.end(), "--listen") == args.end())
      all.insert(all.end(), {"--listen", "127.0.0.1:0"});
    if (std::find(args.begin(), args.end(), "--drain-seconds") == args.end())
      all.insert(all.end(), {"--drain-seconds", "0"});
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(logFd);
    if (pid_ > 0) ReadListeningLine(out[0]);
    close(out[0]);
  }

  ~RelayProcess() {
    if (pid_ > 0 && !stopped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    unlink(logPath_.c_str());
  }

  bool running() const { return pid_ > 0 && endpoint_.port != 0; }
  const skyduel::relay::Endpoint& endpoint() const { return endpoint_; }
  const std::string& listeningLine() const { return line_; }

  // SIGTERM, then the exit status (-1 if it did not exit by itself in time).
  int Terminate() {
    Signal(SIGTERM);
    return WaitExit(5);
  }
  void Signal(int signal) const { kill(pid_, signal); }
  // SIGKILL: gone at once, nothing said to anyone.
  void Kill() {
    Signal(SIGKILL);
    waitpid(pid_, nullptr, 0);
    stopped_ = true;
  }
  // The exit status once it exits, -1 if it has not within `seconds`.
  int WaitExit(int seconds) {
    for (int i = 0; i < seconds * 100; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        stopped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(10'000);
    }
    return -1;
  }

  std::string Log() const {
    std::ifstream in(logPath_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  void ReadListeningLine(int fd) {
    char c;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 10'000) > 0 && read(fd, &c, 1) == 1 && c != '\n') line_ += c;
    const std::string prefix = "listening on ";
    if (line_.rfind(prefix, 0) != 0) return;
    auto parsed = skyduel::relay::ParseEndpoint(line_.substr(prefix.size()));
    if (parsed) endpoint_ = parsed.value();
  }

  pid_t pid_ = -1;
  bool stopped_ = false;
  std::string logPath_;
  std::string line_;
  skyduel::relay::Endpoint endpoint_;
};

}  // namespace relay_test

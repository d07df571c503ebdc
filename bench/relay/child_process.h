#pragma once
// A child process of a load run: a server started from its binary (it
// prints "listening on HOST:PORT" before anything else), or any other
// program; and the CPU time the kernel has counted for it.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "services/protocol/relay/endpoint.h"

extern char** environ;

namespace relay_bench {

using skyduel::relay::Endpoint;
using skyduel::relay::ParseEndpoint;

struct Child {
  pid_t pid = -1;
  Endpoint endpoint;

  // A server: returns once it has said where it listens.
  static Child Spawn(std::vector<std::string> args) {
    Child c;
    int out[2];
    if (pipe(out) != 0) return c;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    c.pid = Start(args, actions);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string line;
    char ch;
    while (c.pid > 0 && read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
    close(out[0]);
    auto parsed = ParseEndpoint(line.substr(line.rfind(' ') + 1));
    if (parsed) c.endpoint = parsed.value();
    return c;
  }

  // Any other program, its output thrown away.
  static Child Launch(std::vector<std::string> args) {
    Child c;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    c.pid = Start(args, actions);
    posix_spawn_file_actions_destroy(&actions);
    return c;
  }

  // User plus system CPU seconds used so far.
  double CpuSeconds() const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    if (text.empty()) return 0;
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string f;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i)
      if (i == 14 || i == 15) ticks += std::stod(f);
    return ticks / double(sysconf(_SC_CLK_TCK));
  }

  void Stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }

 private:
  static pid_t Start(std::vector<std::string>& args, posix_spawn_file_actions_t& actions) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    return pid;
  }
};

}  // namespace relay_bench

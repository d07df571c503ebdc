/*
 * Starts programs with posix_spawn and reads their CPU time and memory from /proc. Spawn and
 * Launch differ in where the child's output goes; both get their pid from Start, and the readers
 * and Stop work from that pid. Stop forgets it, so readings have to be taken first.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace relay_bench {
namespace {

// A "Vm...:   1234 kB" line of /proc/PID/status, in MiB.
double StatusMiB(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    // stod skips the padding and stops at the unit: "VmHWM:   20480 kB" gives 20.
    if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024;
  }
  return 0;
}

// There is no PATH search, so args[0] must be a path; -1 means the spawn failed.
pid_t Start(std::vector<std::string>& args, posix_spawn_file_actions_t& actions) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  return pid;
}

}  // namespace

ChildProcess ChildProcess::Spawn(std::vector<std::string> args) {
  ChildProcess c;
  int out[2];
  if (pipe(out) != 0) return c;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  c.pid = Start(args, actions);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end still open, the read below would never see end of file if the
  // child died silently.
  close(out[1]);
  std::string line;
  char ch;
  while (c.pid > 0 && read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
  close(out[0]);
  auto parsed = skyduel::relay::ParseEndpoint(line.substr(line.rfind(' ') + 1));
  if (parsed) c.endpoint = parsed.value();
  return c;
}

ChildProcess ChildProcess::Launch(std::vector<std::string> args) {
  ChildProcess c;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  c.pid = Start(args, actions);
  posix_spawn_file_actions_destroy(&actions);
  return c;
}

double ChildProcess::CpuSeconds() const {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  if (text.empty()) return 0;
  // The program name may itself hold spaces or brackets, so counting starts after the last ')', at
  // field 3. Fields 14 and 15 are user and system ticks.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string f;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i)
    if (i == 14 || i == 15) ticks += std::stod(f);
  return ticks / double(sysconf(_SC_CLK_TCK));
}

double ChildProcess::PeakResidentMiB() const {
  return StatusMiB(pid, "VmHWM");
}

void ChildProcess::Stop() {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  // A second Stop does nothing, and a reused pid is never signalled.
  pid = -1;
}

}  // namespace relay_bench

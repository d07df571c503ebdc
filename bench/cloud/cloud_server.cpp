/*
 * Starts the server binary as a child process and learns its port from the first line it prints.
 * StartCloud asks for port 0, forks, and blocks on a pipe until that line or end of file arrives.
 * The child's pid is stored in the CloudServer before the outcome is known, so its destructor also
 * stops a server whose start failed.
 */
#include "bench/cloud/cloud_server.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace skyduel::bench {
namespace {

std::string SelfDir() {
  // With the error code, a failed lookup gives an empty path instead of an exception.
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
}

}  // namespace

CloudServer::~CloudServer() {
  // The guard matters: kill with -1, the default pid, would signal every process this user may
  // signal. Waiting reaps the child and ensures it has exited before the caller goes on.
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}

bool StartCloud(CloudServer& server, const std::string& dataDir, const std::string& keyFile,
                const std::vector<std::string>& extra) {
  std::vector<std::string> args = {SelfDir() + "/skyduel-cloud",
                                   "--listen",
                                   "127.0.0.1:0",
                                   "--data",
                                   dataDir,
                                   "--admin-key-file",
                                   keyFile,
                                   "--password-cost",
                                   "minimal",
                                   "--request-rate",
                                   "1000000000",
                                   "--request-burst",
                                   "1000000000",
                                   "--max-connections",
                                   "30000",
                                   "--max-connections-per-address",
                                   "30000",
                                   "--log-level",
                                   "warn"};
  args.insert(args.end(), extra.begin(), extra.end());
  int out[2];
  if (pipe(out) != 0) return false;
  server.pid = fork();
  if (server.pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive a crashed parent
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    // These pointers refer into `args`, which must not change from here to execv; the list must
    // end with a null.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // _exit skips exit handlers and buffered output copied from the parent.
    _exit(127);
  }
  // While the parent held this end open, a child that died silently would never produce end of
  // file, and the read below would hang.
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  auto colon = line.rfind(':');
  if (line.rfind("listening on ", 0) != 0 || colon == std::string::npos) return false;
  server.port = std::atoi(line.c_str() + colon + 1);
  return true;
}

}  // namespace skyduel::bench

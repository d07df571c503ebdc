/*
 * Starts one of the build's programs as a child process, with its standard output and standard
 * error going to two temporary files. The constructor only spawns; Wait collects the exit status
 * and reads both files, so output, log and report stay empty until it has been called. Destruction
 * kills a child that is still running and removes the files. The free functions write input files
 * and probe whether a loopback UDP port is taken.
 */
#include "tests/integration/game/game_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace skyduel::test {
namespace {

std::string ReadWhole(const std::string& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// When a temporary file cannot be made or the spawn fails, pid_ stays or becomes -1, and Wait then
// returns -1 at once.
GameProcess::GameProcess(std::vector<std::string> args, const std::string& program,
                         const std::vector<std::string>& environment) {
  const char* bin = std::getenv("SKYDUEL_BIN");
  std::string path = std::string(bin ? bin : SKYDUEL_BINARY_DIR "/bin") + "/" + program;
  char outTemplate[] = "/tmp/skyduel-game-out-XXXXXX";
  char logTemplate[] = "/tmp/skyduel-game-log-XXXXXX";
  // mkstemp writes the chosen name into the array, which is why the templates are writable and are
  // copied to the members afterwards.
  int outFd = mkstemp(outTemplate);
  if (outFd < 0) return;
  outPath_ = outTemplate;
  int logFd = mkstemp(logTemplate);
  if (logFd < 0) {
    close(outFd);
    return;
  }
  logPath_ = logTemplate;
  // The program's path becomes argv[0]. It has to go in before the pointers are taken, because
  // inserting moves the strings.
  args.insert(args.begin(), path);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, logFd, STDERR_FILENO);
  // The environment of the test, with `environment`'s NAME=VALUE entries
  // replacing those of the same name (an entry "NAME=" empties it).
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& x : environment) replaced |= x.substr(0, x.find('=')) == name;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(outFd);
  close(logFd);
}

// A timeout of zero polls once and then kills, so no child outlives its object. After an earlier
// Wait this call does nothing.
GameProcess::~GameProcess() {
  Wait(0);
  if (!outPath_.empty()) unlink(outPath_.c_str());
  if (!logPath_.empty()) unlink(logPath_.c_str());
}

int GameProcess::Wait(double timeoutSeconds) {
  if (pid_ <= 0) return status_;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  int raw = 0;
  while (waitpid(pid_, &raw, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &raw, 0);
      // Marks a killed child, so that its status becomes -1. A child ended by any other signal
      // also gets -1, since WIFEXITED is false for it.
      raw = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
  status_ = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  output_ = ReadWhole(outPath_);
  log_ = ReadWhole(logPath_);
  return status_;
}

nlohmann::json GameProcess::Report() const {
  std::istringstream lines(output_);
  nlohmann::json report;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.front() != '{') continue;
    // Parsing without exceptions yields a discarded value for a malformed line, which is no object
    // and is skipped. Without any object line the report is null.
    auto parsed = nlohmann::json::parse(line, nullptr, false);
    if (parsed.is_object()) report = std::move(parsed);
  }
  return report;
}

void WriteFile(const std::string& file, const std::string& text) {
  std::ofstream(file) << text;
}

int TryUdpPort(int port) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t size = sizeof a;
  int bound = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), size) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
    bound = ntohs(a.sin_port);
  close(fd);
  return bound;
}

// The port must be a real number: with 0 each probe binds some free port, and the wait runs its
// full 60 seconds.
bool WaitUntilHeld(int port) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (TryUdpPort(port) != 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace skyduel::test

/*
 * Launches a server as a child process and hands tests its ports. The constructor makes a
 * temporary data directory and an operator key, so the setters can still adjust things before
 * Start forks and execs the binary. Start then blocks on a pipe from the child's stdout until the
 * ready lines give the ports. Kill, and through it the destructor, signals the child and reaps it,
 * which lets the same object start again on the same directory. TestBackend supplies the switches
 * that choose the storage.
 */
#include "tests/integration/cloud/cloud_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace skyduel::test {

std::string BinaryPath(const std::string& name) {
  const char* dir = std::getenv("SKYDUEL_BIN");
  return std::string(dir ? dir : SKYDUEL_BINARY_DIR "/bin") + "/" + name;
}

CloudProcess::CloudProcess(std::vector<std::string> extraArgs) : extraArgs_(std::move(extraArgs)) {
  char tmpl[] = "/tmp/skyduel-cloud-test-XXXXXX";
  dataDir_ = mkdtemp(tmpl);
  std::random_device rd;
  for (int i = 0; i < 32; ++i) adminKey_ += "abcdefghijklmnopqrstuvwxyz0123456789"[rd() % 36];
  adminKeyFile_ = dataDir_ + "/admin.key";
  std::ofstream(adminKeyFile_) << adminKey_ << "\n";
}

CloudProcess::~CloudProcess() {
  Kill(SIGTERM);
  std::error_code ec;
  std::filesystem::remove_all(dataDir_, ec);
}

bool CloudProcess::Start(int port) {
  if (pid_ > 0) return false;
  int out[2];
  if (pipe(out) != 0) return false;
  std::vector<std::string> args = {BinaryPath("skyduel-cloud"),
                                   "--drain-seconds",
                                   "2",
                                   "--listen",
                                   std::string("127.0.0.1:") + std::to_string(port),
                                   "--data",
                                   dataDir_,
                                   "--password-cost",
                                   "minimal",
                                   "--admin-key-file",
                                   adminKeyFile_,
                                   "--dev-issuer",
                                   "--log-level",
                                   logLevel_};
  if (admin_) {
    args.push_back("--admin");
    args.push_back("127.0.0.1:0");
  }
  args.insert(args.end(), extraArgs_.begin(), extraArgs_.end());
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive a crashed parent
    dup2(out[1], STDOUT_FILENO);
    if (!logFile_.empty()) {
      int log = open(logFile_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (log >= 0) dup2(log, STDERR_FILENO);
    }
    close(out[0]);
    close(out[1]);
    // Lowered after the log is open and before execv, because resource limits carry over into the
    // new program.
    if (openFiles_ > 0) {
      rlimit limit{static_cast<rlim_t>(openFiles_), static_cast<rlim_t>(openFiles_)};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. The pipe then closes, the parent reads an empty line, gets
    // port 0 and returns false.
    _exit(127);
  }
  // The parent must drop its write end, or readLine would never see end of file when the child
  // dies early.
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    return false;
  }
  pid_ = pid;
  // The server prints one line when it is ready (two with an admin listener).
  auto readLine = [&] {
    std::string line;
    // Reading single bytes leaves the second line in the pipe for the next call.
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    return line;
  };
  auto portAfter = [](const std::string& line, const char* prefix) {
    auto colon = line.rfind(':');
    if (line.rfind(prefix, 0) != 0 || colon == std::string::npos) return 0;
    return std::atoi(line.c_str() + colon + 1);
  };
  port_ = portAfter(readLine(), "listening on ");
  if (admin_) adminPort_ = portAfter(readLine(), "admin on ");
  close(out[0]);
  if (port_ <= 0 || (admin_ && adminPort_ <= 0)) {
    Kill(SIGKILL);
    return false;
  }
  return true;
}

TestBackend::TestBackend(const std::string& name) {
  if (name == "postgres") postgres_ = std::make_unique<PostgresDatabase>();
}

const std::string& TestBackend::WhyNot() const {
  static const std::string none;
  return postgres_ ? postgres_->WhyNot() : none;
}

std::vector<std::string> TestBackend::Args() const {
  if (!postgres_) return {};
  return {"--db", postgres_->Url()};
}

void CloudProcess::Signal(int signal) {
  // Without the guard, a pid of -1 would make kill signal every process this user may signal.
  if (pid_ > 0) ::kill(pid_, signal);
}

void CloudProcess::Kill(int signal) {
  Signal(signal);
  Wait();
}

void CloudProcess::Wait() {
  if (pid_ <= 0) return;
  int status = 0;
  waitpid(pid_, &status, 0);
  exitStatus_ = status;
  pid_ = -1;
}

}  // namespace skyduel::test

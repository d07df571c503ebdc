#pragma once
// The real skyduel binary run headless as a test's player: started with
// its switches, its standard output and its log (standard error) kept
// apart, and its `--report json` line read once it exits. Several run side
// by side for online tests. The build's other programs run the same way.

#include <sys/types.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tests/services/cloud/temp_dir.h"

namespace skyduel::test {

class GameProcess {
 public:
  explicit GameProcess(std::vector<std::string> args, const std::string& program = "skyduel",
                       const std::vector<std::string>& environment = {});
  ~GameProcess();
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  // Waits for the exit (killing the game after `timeoutSeconds`); the exit
  // status, or -1 when it had to be killed or did not start.
  int Wait(double timeoutSeconds = 120);
  // What it printed on standard output, and the last line of it that
  // parses as a JSON object.
  const std::string& Output() const { return output_; }
  nlohmann::json Report() const;
  // Its log lines (standard error).
  const std::string& Log() const { return log_; }

 private:
  pid_t pid_ = -1;
  std::string outPath_, logPath_;
  std::string output_, log_;
  int status_ = -1;
};

// Writes `text` to `file` (input scripts and the like).
void WriteFile(const std::string& file, const std::string& text);

// Binds a loopback UDP socket to `port` (0: any free one) and lets it go;
// the port bound, or 0 when someone else holds it.
int TryUdpPort(int port);
// True once a process holds the port (the relay a game starts inside).
bool WaitUntilHeld(int port);

}  // namespace skyduel::test

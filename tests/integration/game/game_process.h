#pragma once
// The real skyduel binary run headless as a test's player: started with
// its switches, its standard output kept, and its `--report json` line read
// once it exits. Several run side by side for online tests.

#include <sys/types.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tests/services/cloud/temp_dir.h"

namespace skyduel::test {

class GameProcess {
 public:
  explicit GameProcess(std::vector<std::string> args);
  ~GameProcess();
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  // Waits for the exit (killing the game after `timeoutSeconds`); the exit
  // status, or -1 when it had to be killed or did not start.
  int Wait(double timeoutSeconds = 120);
  // Everything it printed, and the last line that parses as a JSON object.
  const std::string& Output() const { return output_; }
  nlohmann::json Report() const;

 private:
  pid_t pid_ = -1;
  std::string outPath_;
  std::string output_;
  int status_ = -1;
};

// Writes `text` to `file` (input scripts and the like).
void WriteFile(const std::string& file, const std::string& text);

}  // namespace skyduel::test

#pragma once
// The game's command line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Screenshot {
  std::string file;
  double at = 0;
};

struct Options {
  bool messagesCommand = false;
  int scene = -1;  // -1: the start-up route from scene 0
  bool headless = false;
  std::optional<double> seconds;
  std::optional<int64_t> frames;
  bool untilMatchEnd = false;
  std::optional<uint64_t> seed;  // none: drawn from the system's entropy
  std::string inputFile;
  std::string replayFile;  // plays this replay instead of a scene
  std::string bot;         // empty: no autopilot; else the fight it picks in the menu
  std::string trace;
  std::string report;
  std::vector<Screenshot> screenshots;
  std::string prefsDir;
  std::string locale;
  std::string cloud;
  std::string relay;
  std::string dataDir;
  std::string user;
  std::string assetsDir;
  std::string logLevel = "info";
  std::string logFormat = "text";
  int width = 1280, height = 720;
};

// Parses argv. Returns an exit code to stop with (0 after --help or
// --version, 2 after a bad switch), or -1 to run.
int ParseOptions(int argc, char** argv, Options& out);

}  // namespace app

/*
 * Starts the game as a child process and turns its standard output into a RunResult. Play writes
 * the script to a file, builds a shell command, sorts the JSON lines into frames and a report,
 * then reads the preference file. Runs of one CourseRun share a folder, so what one stores the
 * next one finds.
 */
#include "tests/game/training/course_run.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace trainingtest {
namespace {

// Makes one shell word of any string. A quote inside closes the word, adds an escaped quote and
// reopens it: it's becomes 'it'\''s'.
std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string Binary() {
  const char* bin = std::getenv("SKYDUEL_BIN");
  return std::string(bin ? bin : SKYDUEL_BINARY_DIR "/bin") + "/skyduel";
}

// Gives At something to refer to when no frame is early enough.
const nlohmann::json kNull;

}  // namespace

// The reference points into this result, so it must not outlive it. `field` has to be among the
// traced ones.
const nlohmann::json& RunResult::At(double t, const std::string& field) const {
  const nlohmann::json* found = &kNull;
  for (const auto& f : frames) {
    // Frames are in time order. The small margin keeps a frame whose time is off by rounding.
    if (f["t"].get<double>() > t + 1e-6) break;
    found = &f[field];
  }
  return *found;
}

double RunResult::FirstTime(const std::string& field, const nlohmann::json& value,
                            double after) const {
  for (const auto& f : frames) {
    double t = f["t"].get<double>();
    if (t >= after && f.contains(field) && f[field] == value) return t;
  }
  return -1;
}

CourseRun::CourseRun() {
  // The process id keeps test programs running in parallel apart.
  dir_ = (std::filesystem::temp_directory_path() /
          ("skyduel-training-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand())))
             .string();
  prefsDir_ = dir_ + "/prefs";
  std::filesystem::create_directories(dir_);
}

CourseRun::~CourseRun() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

RunResult CourseRun::Play(const std::string& script, double seconds, const std::string& trace,
                          int scene, const std::string& extra) {
  std::string input = dir_ + "/input" + std::to_string(++runs_) + ".txt";
  std::ofstream(input) << script;
  std::ostringstream cmd;
  cmd << Quoted(Binary()) << " --headless --seconds " << seconds << " --report json --prefs "
      << Quoted(prefsDir_) << " --input "
      << Quoted(input)
      // Services of its own, on free ports, with throwaway data.
      << " --data " << Quoted(dir_ + "/data") << " --cloud ws://127.0.0.1:0 --relay 127.0.0.1:0";
  if (scene >= 0) cmd << " --scene " << scene;
  if (!trace.empty()) cmd << " --trace " << Quoted(trace);
  cmd << " " << extra << " 2>/dev/null";

  RunResult result;
  FILE* out = ::popen(cmd.str().c_str(), "r");
  if (!out) {
    ADD_FAILURE() << "cannot run " << cmd.str();
    return result;
  }
  std::string line;
  char buf[4096];
  // A line longer than the buffer arrives in pieces, joined here until its newline comes.
  while (std::fgets(buf, sizeof buf, out)) {
    line += buf;
    if (line.empty() || line.back() != '\n') continue;
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    line.clear();
    // Output that isn't JSON is ignored.
    if (j.is_discarded()) continue;
    if (j.contains("frame") && j.contains("t"))
      result.frames.push_back(std::move(j));
    else
      result.report = std::move(j);
  }
  int status = ::pclose(out);
  // A child killed by a signal has no exit code and counts as -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  EXPECT_EQ(result.exitCode, 0) << cmd.str();
  std::ifstream prefs(prefsDir_ + "/prefs.json");
  if (prefs) result.prefs = nlohmann::json::parse(prefs, nullptr, false);
  return result;
}

}  // namespace trainingtest

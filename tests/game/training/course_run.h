#pragma once
// Runs the real game binary headless with an input script, a trace and a
// preference folder of its own, and hands back what it printed.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace trainingtest {

struct RunResult {
  std::vector<nlohmann::json> frames;  // one per frame, when traced
  nlohmann::json report;               // the --report json line
  nlohmann::json prefs;                // prefs.json after the run; null when none was written
  int exitCode = -1;

  // The value of a traced field in the last frame at or before `t`.
  const nlohmann::json& At(double t, const std::string& field) const;
  // The time of the first frame where `field` equals `value`; negative when never.
  double FirstTime(const std::string& field, const nlohmann::json& value, double after = 0) const;
};

class CourseRun {
 public:
  CourseRun();
  ~CourseRun();
  CourseRun(const CourseRun&) = delete;
  CourseRun& operator=(const CourseRun&) = delete;

  // `scene` < 0 starts as the application does, in scene 0; `extra` switches go last.
  RunResult Play(const std::string& script, double seconds, const std::string& trace = "",
                 int scene = 4, const std::string& extra = "");
  const std::string& prefsDir() const { return prefsDir_; }

 private:
  std::string dir_, prefsDir_;
  int runs_ = 0;
};

}  // namespace trainingtest

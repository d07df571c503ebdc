#pragma once
// A scene controller that adds its facts to the run's report (scores,
// winner, counters) and can say when its match is over. The run finds it
// among the scene's published instances, so the controller must publish
// itself as `Instance`.

#include <nlohmann/json_fwd.hpp>

namespace engine {

class ReportSource {
 public:
  virtual void AddReport(nlohmann::json& report) const = 0;
  virtual bool matchEnded() const { return false; }

 protected:
  ~ReportSource() = default;
};

}  // namespace engine

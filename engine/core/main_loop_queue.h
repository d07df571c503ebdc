#pragma once
// Work posted from network and worker threads, run on the main loop.
// Game code never touches a lock: service clients post their completions here
// and the frame loop drains the queue once per frame.

#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class MainLoopQueue {
 public:
  // Thread-safe. `fn` runs on the main loop during the next Drain().
  void Post(std::function<void()> fn);

  // Main loop only. Runs everything posted before the call; work posted while
  // draining waits for the next call. Returns how many were run.
  size_t Drain();

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> pending_;
  std::vector<std::function<void()>> running_;
};

}  // namespace engine

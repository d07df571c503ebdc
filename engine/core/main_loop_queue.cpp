/*
 * Posters and the main loop share one locked list; a drain swaps it out and runs the callbacks
 * with the lock released.
 */
#include "engine/core/main_loop_queue.h"

namespace engine {

void MainLoopQueue::Post(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(fn));
}

size_t MainLoopQueue::Drain() {
  {
    std::lock_guard lock(mutex_);
    running_.swap(pending_);
  }
  for (auto& fn : running_) fn();
  size_t n = running_.size();
  running_.clear();
  return n;
}

}  // namespace engine

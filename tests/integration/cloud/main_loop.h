#pragma once
// Drives a main loop queue the way the game's frame loop does, until a
// future completes or a condition holds.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "engine/core/future.h"
#include "engine/core/main_loop_queue.h"

namespace skyduel::test {

inline bool PumpUntil(engine::MainLoopQueue& queue, const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    queue.Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

template <class T>
std::optional<T> Await(engine::MainLoopQueue& queue, const engine::Future<T>& future,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  if (!PumpUntil(
          queue, [&] { return future.IsCompleted(); }, timeout)) {
    ADD_FAILURE() << "the future did not complete in time";
    return std::nullopt;
  }
  return future.Get();
}

}  // namespace skyduel::test

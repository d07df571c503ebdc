#pragma once
// Waits for something another thread or process brings about: true once
// `done` holds, false if it still does not by a deadline generous enough
// for a busy two-core machine. A verdict never rests on how fast it came.

#include <chrono>
#include <thread>

namespace skyduel::test {

template <class Condition>
bool Eventually(Condition done, std::chrono::seconds deadline = std::chrono::seconds(60)) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace skyduel::test

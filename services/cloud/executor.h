#pragma once
// Where request handling puts work that must not hold a network thread.

#include <chrono>
#include <functional>

namespace skyduel::cloud {

class Executor {
 public:
  virtual ~Executor() = default;
  // Blocking work: password hashing, account storage.
  virtual void Blocking(std::function<void()> work) = 0;
  // Runs `work` (on a network thread) once `delay` has passed.
  virtual void After(std::chrono::milliseconds delay, std::function<void()> work) = 0;
};

}  // namespace skyduel::cloud

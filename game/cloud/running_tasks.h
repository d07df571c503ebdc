#pragma once
// Counts a task as running for as long as it lives, so that its owner can
// tell whether any of its tasks still waits for the service.

namespace game::cloud {

class Running {
 public:
  explicit Running(int& count) : count_(count) { ++count_; }
  ~Running() { --count_; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  int& count_;
};

}  // namespace game::cloud

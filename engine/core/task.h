#pragma once
// Resumable tasks: C++20 coroutines owned by a component and advanced by the
// frame loop, once per frame, after the per-frame hooks.
//
//   engine::Task GameMaster::StartMatch() {
//     tick->Play();
//     co_await engine::Wait(1);            // scene seconds, frame granularity
//     co_await engine::NextFrame();
//     co_await engine::Until([&] { return ready; });
//     auto result = co_await someFuture;  // any engine::Future<T>
//     co_await OtherTask();               // runs a task to its end
//   }
//   StartTask(StartMatch());
//
// Every wait resumes in a later frame, never the frame it began in. A task
// dies with its object: when the object is removed or switched off, the task
// is destroyed at its current wait and never resumes.

#include "engine/core/future.h"
#include "engine/core/ref.h"
#include "engine/core/time.h"

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

class Component;
class TaskScheduler;

struct TaskId {
  uint64_t value = 0;
  explicit operator bool() const { return value != 0; }
  bool operator==(const TaskId&) const = default;
};

namespace detail {

enum class WaitKind { None, Seconds, NextFrame, Until };

// One scheduled root task and what its innermost coroutine waits for.
struct TaskSlot {
  std::coroutine_handle<> root;
  std::coroutine_handle<> resumePoint;
  Component* owner = nullptr;
  std::shared_ptr<const Lifetime> ownerLife;
  TaskId id;
  WaitKind wait = WaitKind::None;
  double resumeAt = 0;
  uint64_t suspendedFrame = 0;
  std::function<bool()> until;
  bool cancelled = false;
  bool running = false;
  TaskScheduler* scheduler = nullptr;
};

}  // namespace detail

class [[nodiscard]] Task {
 public:
  struct promise_type {
    detail::TaskSlot* slot = nullptr;
    std::coroutine_handle<> continuation;
    std::exception_ptr error;

    Task get_return_object() {
      return Task(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    auto final_suspend() noexcept {
      struct Final {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
          auto next = h.promise().continuation;
          return next ? next : std::noop_coroutine();
        }
        void await_resume() noexcept {}
      };
      return Final{};
    }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };

  Task() = default;
  Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Task() {
    if (h_) h_.destroy();
  }

  // Awaiting a task runs it as part of the awaiting one; the awaiting task
  // continues when it ends, and an error inside it propagates.
  bool await_ready() const noexcept { return !h_ || h_.done(); }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> parent) noexcept {
    h_.promise().slot = parent.promise().slot;
    h_.promise().continuation = parent;
    return h_;
  }
  void await_resume() {
    if (h_ && h_.promise().error) std::rethrow_exception(h_.promise().error);
  }

 private:
  friend class TaskScheduler;
  explicit Task(std::coroutine_handle<promise_type> h) : h_(h) {}
  std::coroutine_handle<promise_type> release() { return std::exchange(h_, {}); }
  std::coroutine_handle<promise_type> h_;
};

namespace detail {
// Records what the suspending coroutine waits for in its task's slot.
void Suspend(TaskSlot* slot, std::coroutine_handle<> h, WaitKind kind, double seconds,
             std::function<bool()> until);
}  // namespace detail

struct WaitSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Task::promise_type> h) const {
    detail::Suspend(h.promise().slot, h, detail::WaitKind::Seconds, seconds, {});
  }
  void await_resume() const noexcept {}
};

struct WaitNextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Task::promise_type> h) const {
    detail::Suspend(h.promise().slot, h, detail::WaitKind::NextFrame, 0, {});
  }
  void await_resume() const noexcept {}
};

struct WaitUntil {
  std::function<bool()> condition;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Task::promise_type> h) {
    detail::Suspend(h.promise().slot, h, detail::WaitKind::Until, 0, std::move(condition));
  }
  void await_resume() const noexcept {}
};

inline WaitSeconds Wait(double seconds) {
  return {seconds};
}
inline WaitNextFrame NextFrame() {
  return {};
}
inline WaitUntil Until(std::function<bool()> condition) {
  return {std::move(condition)};
}

template <class T>
struct FutureAwaiter {
  Future<T> future;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Task::promise_type> h) {
    detail::Suspend(h.promise().slot, h, detail::WaitKind::Until, 0,
                    [f = future] { return f.IsCompleted(); });
  }
  const T& await_resume() const { return future.Get(); }
};

template <class T>
FutureAwaiter<T> operator co_await(Future<T> f) {
  return {std::move(f)};
}

// Runs the tasks of one engine. Main loop only.
class TaskScheduler {
 public:
  explicit TaskScheduler(const Time& time);
  ~TaskScheduler();
  TaskScheduler(const TaskScheduler&) = delete;
  TaskScheduler& operator=(const TaskScheduler&) = delete;

  TaskId Start(Component& owner, Task task);
  void Stop(TaskId id);
  void StopAll(const Component& owner);
  // Resumes every task whose wait is over.
  void ResumeDue();
  // Destroys every task (scene teardown, shutdown).
  void Clear();
  size_t size() const { return slots_.size(); }

  double now() const { return time_.time(); }
  uint64_t frame() const { return time_.frameCount(); }

 private:
  void Resume(detail::TaskSlot& slot);
  void Compact();

  std::vector<std::unique_ptr<detail::TaskSlot>> slots_;
  const Time& time_;
  uint64_t nextId_ = 1;
  bool resuming_ = false;
};

// Counts a task as running for as long as it lives, until it ends or dies
// with its object: `engine::Running running(count);` as its first line.
// `count` must outlive the task.
class Running {
 public:
  explicit Running(int& count) : count_(count) { ++count_; }
  ~Running() { --count_; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  int& count_;
};

}  // namespace engine

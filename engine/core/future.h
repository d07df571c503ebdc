#pragma once
// Single-threaded promise/future pair for service results. A Promise is
// fulfilled on the main loop (service clients post the fulfilment through
// MainLoopQueue); a resumable task awaits the Future and continues in the
// frame after it completes. Many futures may share one state (copies).

#include <cassert>
#include <memory>
#include <optional>
#include <utility>

namespace engine {

template <class T>
class Future;

namespace detail {
template <class T>
struct FutureState {
  std::optional<T> value;
};
}  // namespace detail

template <class T>
class Promise {
 public:
  Promise() : state_(std::make_shared<detail::FutureState<T>>()) {}

  Future<T> GetFuture() const { return Future<T>(state_); }

  // Main loop only. A second call is ignored: the first result stands.
  void SetValue(T value) const {
    if (!state_->value) state_->value.emplace(std::move(value));
  }

 private:
  std::shared_ptr<detail::FutureState<T>> state_;
};

template <class T>
class Future {
 public:
  Future() = default;

  bool valid() const { return state_ != nullptr; }
  bool IsCompleted() const { return state_ && state_->value.has_value(); }

  // Precondition: IsCompleted().
  const T& Get() const {
    assert(IsCompleted());
    return *state_->value;
  }

  // An already-completed future, for results known at once.
  static Future Ready(T value) {
    Promise<T> p;
    p.SetValue(std::move(value));
    return p.GetFuture();
  }

 private:
  friend class Promise<T>;
  explicit Future(std::shared_ptr<detail::FutureState<T>> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::FutureState<T>> state_;
};

}  // namespace engine

/*
 * Runs coroutines as tasks, each in a slot that records its owner, its innermost suspended
 * coroutine and its wait. Start runs a task at once up to its first wait; each wait calls Suspend
 * to fill the slot, and ResumeDue continues those that are due. Ending or stopping a task only
 * marks its slot cancelled, and Compact later destroys the coroutine.
 */
#include "engine/core/task.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"

#include <algorithm>

namespace engine {

namespace detail {
void Suspend(TaskSlot* slot, std::coroutine_handle<> h, WaitKind kind, double seconds,
             std::function<bool()> until) {
  slot->resumePoint = h;
  slot->wait = kind;
  // Wait(1) begun at time 2.0 gives 3.0; the other kinds of wait do not read this value.
  slot->resumeAt = slot->scheduler->now() + seconds;
  slot->suspendedFrame = slot->scheduler->frame();
  slot->until = std::move(until);
}
}  // namespace detail

TaskScheduler::TaskScheduler(const Time& time) : time_(time) {}
TaskScheduler::~TaskScheduler() {
  Clear();
}

TaskId TaskScheduler::Start(Component& owner, Task task) {
  auto h = task.release();
  // An empty task gets the zero id, which no real task has, since ids start at 1.
  if (!h) return {};
  auto slot = std::make_unique<detail::TaskSlot>();
  slot->root = h;
  slot->resumePoint = h;
  slot->owner = &owner;
  slot->ownerLife = owner.life();
  slot->id = TaskId{nextId_++};
  slot->scheduler = this;
  slot->suspendedFrame = time_.frameCount();
  h.promise().slot = slot.get();
  detail::TaskSlot& ref = *slot;
  TaskId id = ref.id;
  slots_.push_back(std::move(slot));
  Resume(ref);
  // During ResumeDue the list must not shrink, because that loop walks it by index; it compacts at
  // its end.
  if (!resuming_) Compact();
  return id;
}

void TaskScheduler::Stop(TaskId id) {
  for (auto& s : slots_)
    if (s->id == id) s->cancelled = true;
  if (!resuming_) Compact();
}

void TaskScheduler::StopAll(const Component& owner) {
  for (auto& s : slots_)
    if (s->owner == &owner) s->cancelled = true;
  if (!resuming_) Compact();
}

void TaskScheduler::Resume(detail::TaskSlot& slot) {
  slot.running = true;
  // Cleared before resuming, because the coroutine may suspend again during the call and fill in a
  // new wait.
  slot.wait = detail::WaitKind::None;
  slot.until = nullptr;
  slot.resumePoint.resume();
  slot.running = false;
  auto root = std::coroutine_handle<Task::promise_type>::from_address(slot.root.address());
  if (root.done()) {
    if (auto error = root.promise().error) {
      const char* type =
          slot.ownerLife->alive ? slot.owner->TypeName().data() : "removed component";
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        log::Error("task of {} failed: {}", type, e.what());
      } catch (...) {
        log::Error("task of {} failed", type);
      }
    }
    slot.cancelled = true;
  }
}

void TaskScheduler::ResumeDue() {
  double now = time_.time();
  uint64_t frame = time_.frameCount();
  resuming_ = true;
  // Tasks started during this pass are appended and wait for a later frame.
  for (size_t i = 0, n = slots_.size(); i < n; ++i) {
    // Slots are allocated separately, so this reference survives slots_ growing when a task starts
    // another.
    detail::TaskSlot& slot = *slots_[i];
    if (slot.cancelled) continue;
    if (!slot.ownerLife->alive || !slot.owner->gameObject().activeInHierarchy()) {
      slot.cancelled = true;
      continue;
    }
    // Holds back a wait that began in this frame, even Wait(0) or a condition that is already
    // true.
    if (slot.suspendedFrame >= frame) continue;
    bool due = false;
    switch (slot.wait) {
      case detail::WaitKind::Seconds:
        // The small tolerance keeps rounding in the time sum from costing an extra frame.
        due = now + 1e-6 >= slot.resumeAt;
        break;
      case detail::WaitKind::NextFrame:
        due = true;
        break;
      case detail::WaitKind::Until:
        due = slot.until();
        break;
      case detail::WaitKind::None:
        due = false;
        break;
    }
    if (due) Resume(slot);
  }
  resuming_ = false;
  Compact();
}

void TaskScheduler::Compact() {
  auto dead = std::stable_partition(slots_.begin(), slots_.end(),
                                    [](const auto& s) { return !s->cancelled || s->running; });
  // Destroying a frame can run destructors that start or stop tasks, so take
  // the dead slots out of the list first.
  std::vector<std::unique_ptr<detail::TaskSlot>> doomed(std::make_move_iterator(dead),
                                                        std::make_move_iterator(slots_.end()));
  slots_.erase(dead, slots_.end());
  for (auto& s : doomed) s->root.destroy();
}

void TaskScheduler::Clear() {
  for (auto& s : slots_) s->cancelled = true;
  Compact();
}

}  // namespace engine

#pragma once
// The per-scene lists the frame loop walks instead of every component: the
// components waiting for their Start hook, and for each per-frame hook the
// started components that override it. Both keep hook order (object order
// in the scene, then component order on the object), so a list pass calls
// exactly what a walk over every object would.

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace engine {

class Component;

enum class FrameHook : uint8_t { FixedUpdate = 1, Update = 2, LateUpdate = 4 };
constexpr uint8_t kAllFrameHooks = 7;

class FrameHooks {
 public:
  // `c` is awake, or was switched on again, and has not started: its Start
  // hook runs in the next start pass. Queuing twice is harmless.
  void QueueStart(Component& c);
  // Runs the Start hook of every queued component that is awake, enabled
  // and active, in hook order. A component queued during the pass runs in
  // it when it comes after the one whose hook queued it, else in the next.
  void RunStarts();

  // `c` is going away or moving to another scene.
  void Remove(Component& c);
  // `c` has started (elsewhere); it joins the lists of the hooks it has.
  void AddStarted(Component& c);

  // Runs `hook` on every started component that has it and is enabled and
  // active now. Components that start during the pass wait for the next.
  void Run(FrameHook hook);

 private:
  using Key = std::pair<uint64_t, uint32_t>;  // object order, component slot
  struct Entry {
    Key key;
    Component* component;
    bool operator<(const Entry& o) const { return key < o.key; }
  };
  static Key KeyOf(const Component& c);
  std::vector<Entry>& List(FrameHook hook);
  static bool Runnable(const Component& c);

  std::set<Entry> starts_;
  std::vector<Entry> fixedUpdate_, update_, lateUpdate_;
  int running_ = 0;               // list passes under way
  bool holes_ = false;            // entries removed during a pass, to compact
  std::vector<Component*> late_;  // started during a pass
};

}  // namespace engine

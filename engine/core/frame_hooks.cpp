/*
 * Queues components for their Start hook and walks the started ones in key order. RunStarts moves
 * a component from starts_ to the list of each hook in its mask, and Run walks one of those lists.
 * While a pass runs the lists keep their length: removals blank entries and newcomers wait in
 * late_, until the outermost pass ends and settles both.
 */
#include "engine/core/frame_hooks.h"

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/hook_call.h"

#include <algorithm>

namespace engine {
namespace {

constexpr FrameHook kHooks[] = {FrameHook::FixedUpdate, FrameHook::Update, FrameHook::LateUpdate};

bool Has(uint8_t mask, FrameHook hook) {
  return (mask & static_cast<uint8_t>(hook)) != 0;
}

}  // namespace

FrameHooks::Key FrameHooks::KeyOf(const Component& c) {
  return {c.gameObject().sceneOrder(), c.slot_};
}

std::vector<FrameHooks::Entry>& FrameHooks::List(FrameHook hook) {
  switch (hook) {
    case FrameHook::FixedUpdate:
      return fixedUpdate_;
    case FrameHook::Update:
      return update_;
    case FrameHook::LateUpdate:
      break;
  }
  return lateUpdate_;
}

void FrameHooks::QueueStart(Component& c) {
  if (!c.started_) starts_.insert({KeyOf(c), &c});
}

void FrameHooks::RunStarts() {
  if (starts_.empty()) return;
  auto it = starts_.begin();
  while (it != starts_.end()) {
    Entry e = *it;
    starts_.erase(it);
    Component& c = *e.component;
    // One that is not ready leaves the queue; switching it on queues it again.
    if (!c.started_ && c.awakened_ && c.enabled_ && c.gameObject().activeInHierarchy()) {
      // Set before Start runs, so a QueueStart from inside the hook adds nothing.
      c.started_ = true;
      AddStarted(c);
      CallHook(c, "Start", [&] { c.Start(); });
    }
    // The hook may have changed the set, so the next entry is looked up by key: after (5, 0), a
    // newly queued (7, 0) still runs now, while (3, 0) waits.
    it = starts_.upper_bound(e);
  }
}

void FrameHooks::AddStarted(Component& c) {
  if (running_ > 0) return late_.push_back(&c);
  Entry e{KeyOf(c), &c};
  for (FrameHook hook : kHooks) {
    if (!Has(c.hooks_, hook)) continue;
    auto& list = List(hook);
    list.insert(std::upper_bound(list.begin(), list.end(), e), e);
  }
}

void FrameHooks::Remove(Component& c) {
  // The key is rebuilt from the object's scene order and slot, so both must still be those it was
  // listed under.
  Entry e{KeyOf(c), &c};
  starts_.erase(e);
  std::erase(late_, &c);
  for (FrameHook hook : kHooks) {
    auto& list = List(hook);
    auto [first, last] = std::equal_range(list.begin(), list.end(), e);
    for (auto i = first; i != last; ++i) {
      if (i->component != &c) continue;
      if (running_ > 0) {
        // The blanked entry keeps its key, so the list stays sorted and the running loop's indexes
        // hold.
        i->component = nullptr;
        holes_ = true;
      } else {
        list.erase(i);
      }
      break;
    }
  }
}

void FrameHooks::Run(FrameHook hook) {
  auto& list = List(hook);
  ++running_;
  for (size_t i = 0, n = list.size(); i < n; ++i) {
    Component* c = list[i].component;
    if (!c || !c->enabled_) continue;
    GameObject& o = c->gameObject();
    if (!o.activeInHierarchy() || o.destroyed()) continue;
    switch (hook) {
      case FrameHook::FixedUpdate:
        CallHook(*c, "FixedUpdate", [&] { c->FixedUpdate(); });
        break;
      case FrameHook::Update:
        CallHook(*c, "Update", [&] { c->Update(); });
        break;
      case FrameHook::LateUpdate:
        CallHook(*c, "LateUpdate", [&] { c->LateUpdate(); });
        break;
    }
  }
  if (--running_ > 0) return;
  if (holes_) {
    holes_ = false;
    for (FrameHook h : kHooks)
      std::erase_if(List(h), [](const Entry& e) { return e.component == nullptr; });
  }
  // running_ is 0 here, so AddStarted inserts directly instead of refilling late_.
  for (Component* c : std::exchange(late_, {})) AddStarted(*c);
}

}  // namespace engine

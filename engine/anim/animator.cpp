/*
 * Plays keyed clips on an object and its children and moves between named states. OnEnable
 * resolves the transitions, enters a starting state and joins the engine's animation pass;
 * Animation::Update then calls Advance, which tries transitions, moves the clock, fires events and
 * writes sampled values. Enter must run Bind before Apply, because Apply works from the targets
 * that Bind stored for the current state.
 */
#include "engine/anim/animator.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/hook_call.h"
#include "engine/render/sprite_renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

#include <algorithm>
#include <cmath>

namespace engine {

void Animator::Fields(FieldVisitor& v) {
  v("defaultState", defaultState);
  v("states", states);
  v("transitions", transitions);
  v.Method("SetTrigger", [this](std::string name) { SetTrigger(name); });
}

// Pending triggers are dropped here, but booleans keep their values across a disable and enable.
// An unknown default state falls back to the first one; with no states the index stays -1 and
// Advance plays nothing.
void Animator::OnEnable() {
  triggers_.clear();
  current_.clear();
  currentIndex_ = -1;
  bound_.clear();
  BindTransitions();
  if (int s = Find(defaultState); s >= 0)
    Enter(s);
  else if (!states.empty())
    Enter(0);
  engine().animation().Add(*this);
}

// Keeps one entry per transition in the same order, so Advance can index both lists with the same
// i. With states Idle and Flash, "*" to "Flash" becomes {-2, 1}; an unknown name becomes -1, which
// stays distinct from kAnyState.
void Animator::BindTransitions() {
  boundTransitions_.clear();
  for (auto& t : transitions)
    boundTransitions_.push_back({t.from == "*" ? kAnyState : Find(t.from), Find(t.to)});
}

void Animator::OnDisable() {
  engine().animation().Remove(*this);
}

void Animator::ResetTrigger(std::string_view name) {
  if (auto it = triggers_.find(name); it != triggers_.end()) triggers_.erase(it);
}

bool Animator::GetBool(std::string_view name) const {
  auto it = bools_.find(name);
  return it != bools_.end() && it->second;
}

int Animator::Find(std::string_view name) const {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == name) return static_cast<int>(i);
  return -1;
}

// An unknown name leaves the current state running. Naming the current state restarts it from time
// 0.
void Animator::Play(std::string_view state) {
  if (int s = Find(state); s >= 0) Enter(s);
}

// Events at time 0 have to fire here: Advance takes only events later than its previous time,
// which is 0 on the first step.
void Animator::Enter(int state) {
  const AnimatorState& s = states[static_cast<size_t>(state)];
  current_ = s.name;
  currentIndex_ = state;
  time_ = 0;
  Bind(s);
  Apply(s, 0);
  for (auto& e : s.clip.events)
    if (e.time <= 0) CallHook(*this, "event", [&] { e.call.Invoke(); });
}

void Animator::Advance(float dt) {
  if (boundTransitions_.size() != transitions.size()) BindTransitions();
  // If the list of states has shrunk, the old index would read past its end; -1 makes the code
  // below stop instead.
  if (currentIndex_ >= static_cast<int>(states.size())) currentIndex_ = -1;
  // Transitions first, in the order they are listed.
  for (size_t i = 0; i < transitions.size(); ++i) {
    const AnimatorTransition& t = transitions[i];
    BoundTransition bt = boundTransitions_[i];
    // An unresolved source and "no current state" are both -1, so the test for negative values
    // keeps them from matching each other.
    if (bt.from != kAnyState && (bt.from < 0 || bt.from != currentIndex_)) continue;
    if (bt.to < 0) continue;
    // A transition that names a trigger is decided by it alone; its boolean is not looked at, even
    // while the trigger is unset.
    if (!t.trigger.empty()) {
      auto it = triggers_.find(t.trigger);
      if (it == triggers_.end()) continue;
      // The trigger is used up before Enter, so an event at time 0 that sets it again leaves it
      // pending for a later frame.
      triggers_.erase(it);
      Enter(bt.to);
      return;
    }
    // A boolean can stay true for many frames, so a transition into the current state is refused;
    // otherwise it would restart the clip every frame. A boolean that was not set reads as false
    // and so matches a `value` of false.
    if (!t.parameter.empty() && GetBool(t.parameter) == t.value && bt.to != currentIndex_) {
      Enter(bt.to);
      return;
    }
  }
  if (currentIndex_ < 0) return;
  int entered = currentIndex_;
  const AnimatorState& s = states[static_cast<size_t>(entered)];
  float before = time_;
  time_ += dt * s.speed;
  const AnimationClip& clip = s.clip;
  float length = clip.length;
  // Events between the last time and now fire once each.
  for (auto& e : clip.events)
    if (e.time > before && e.time <= time_ + 1e-6f) {
      CallHook(*this, "event", [&] { e.call.Invoke(); });
      if (currentIndex_ != entered) return;  // the event changed state
    }
  if (length > 0 && time_ >= length) {
    if (clip.loop) {
      // Keeps the overshoot so that the loop does not drift: with length 0.3, a time of 0.35 wraps
      // to 0.05.
      time_ = std::fmod(time_, length);
    } else if (!s.next.empty()) {
      // The end pose is written before leaving, because properties the next state does not key
      // keep their last value. A fade from 1 to 0 over 0.3 seconds thus ends at exactly 0 even if
      // the frame landed on 0.32.
      Apply(s, length);
      if (int next = Find(s.next); next >= 0) Enter(next);
      return;
    }
  }
  Apply(s, length > 0 ? std::min(time_, length) : time_);
}

namespace {

// Holds the first value before the first key and the last value after the last key. Between keys
// it blends: times 0 and 0.3 with values 1 and 0 give 0.5 at 0.15. The key's index is reported
// even when there are no values, which is what a sprite track needs.
float Sample(const AnimationTrack& tr, float t, size_t& index) {
  const auto& ts = tr.times;
  if (ts.empty()) return 0;
  if (t <= ts.front()) return index = 0, tr.values.empty() ? 0 : tr.values.front();
  for (size_t i = 0; i + 1 < ts.size(); ++i)
    if (t < ts[i + 1]) {
      index = i;
      if (i + 1 >= tr.values.size()) return tr.values.empty() ? 0 : tr.values.back();
      if (tr.step || ts[i + 1] <= ts[i]) return tr.values[i];
      float u = (t - ts[i]) / (ts[i + 1] - ts[i]);
      return Lerp(tr.values[i], tr.values[i + 1], u);
    }
  index = ts.size() - 1;
  return tr.values.empty() ? 0 : tr.values.back();
}

}  // namespace

// Looks up targets once per state entry, so Apply does not search by name each frame. Tracks with
// no target, no times or an unknown property are left out, so each binding stores its track's own
// index: if track 0 is skipped, bound_[0] refers to track 1.
void Animator::Bind(const AnimatorState& s) {
  static const std::pair<std::string_view, Property> kProperties[] = {
      {"position.x", Property::PositionX},
      {"position.y", Property::PositionY},
      {"scale", Property::Scale},
      {"scale.x", Property::ScaleX},
      {"scale.y", Property::ScaleY},
      {"rotation", Property::Rotation},
      {"opacity", Property::Opacity},
      {"active", Property::Active},
      {"anchoredPosition.x", Property::AnchoredX},
      {"anchoredPosition.y", Property::AnchoredY},
      {"sprite", Property::Sprite},
  };
  bound_.clear();
  for (size_t k = 0; k < s.clip.tracks.size(); ++k) {
    const AnimationTrack& tr = s.clip.tracks[k];
    BoundTrack b;
    b.track = k;
    for (auto [name, property] : kProperties)
      if (tr.property == name) b.property = property;
    GameObject* target = tr.path.empty() ? &gameObject() : gameObject().FindChild(tr.path);
    if (!target || tr.times.empty() || b.property == Property::Unknown) continue;
    b.target = target;
    switch (b.property) {
      case Property::Opacity:
        // A CanvasGroup takes the opacity alone. Without one, every sprite renderer and graphic on
        // this object gets it, but those on its children do not.
        if (auto* g = target->GetComponent<CanvasGroup>()) {
          b.group = g;
          break;
        }
        for (auto& c : target->components()) {
          if (auto* sr = dynamic_cast<SpriteRenderer*>(c.get()))
            b.sprites.emplace_back(sr);
          else if (auto* g = dynamic_cast<Graphic*>(c.get()))
            b.graphics.emplace_back(g);
        }
        break;
      case Property::AnchoredX:
      case Property::AnchoredY:
        b.rect = target->GetComponent<RectTransform>();
        break;
      case Property::Sprite:
        if (auto* sr = target->GetComponent<SpriteRenderer>())
          b.sprites.emplace_back(sr);
        else
          b.image = target->GetComponent<Image>();
        break;
      default:
        break;
    }
    bound_.push_back(std::move(b));
  }
}

void Animator::Apply(const AnimatorState& s, float t) {
  for (const BoundTrack& b : bound_) {
    GameObject* target = b.target.get();
    // The target may have been destroyed and the tracks edited since Bind, so both are checked on
    // every pass.
    if (!target || b.track >= s.clip.tracks.size()) continue;
    const AnimationTrack& tr = s.clip.tracks[b.track];
    if (tr.times.empty()) continue;
    size_t index = 0;
    float v = Sample(tr, t, index);
    Transform& x = target->transform();
    switch (b.property) {
      // Single-axis writes read the other axes back, so separate x and y tracks on one object
      // combine.
      case Property::PositionX:
        x.SetLocalPosition({v, x.localPosition().y, x.localPosition().z});
        break;
      case Property::PositionY:
        x.SetLocalPosition({x.localPosition().x, v, x.localPosition().z});
        break;
      case Property::Scale:
        x.SetLocalScale({v, v, x.localScale().z});
        break;
      case Property::ScaleX:
        x.SetLocalScale({v, x.localScale().y, x.localScale().z});
        break;
      case Property::ScaleY:
        x.SetLocalScale({x.localScale().x, v, x.localScale().z});
        break;
      case Property::Rotation:
        x.SetLocalRotation(v);
        break;
      case Property::Opacity:
        if (CanvasGroup* g = b.group.get()) {
          g->alpha = v;
          break;
        }
        for (auto& sr : b.sprites)
          if (SpriteRenderer* r = sr.get()) r->SetOpacity(v);
        for (auto& gr : b.graphics)
          if (Graphic* g = gr.get()) g->SetOpacity(v);
        break;
      case Property::Active:
        // A blended value becomes a switch at one half: going from 1 to 0, the object turns off
        // once the value drops below 0.5.
        target->SetActive(v >= 0.5f);
        break;
      case Property::AnchoredX:
      case Property::AnchoredY:
        if (RectTransform* rt = b.rect.get())
          (b.property == Property::AnchoredX ? rt->anchoredPosition.x : rt->anchoredPosition.y) = v;
        break;
      case Property::Sprite:
        // Sprites are picked by key index, not by the blended value. A key without a matching
        // sprite leaves the picture as it was.
        if (index >= tr.sprites.size()) break;
        if (!b.sprites.empty()) {
          if (SpriteRenderer* r = b.sprites.front().get()) r->sprite = tr.sprites[index];
        } else if (Image* im = b.image.get()) {
          im->sprite = tr.sprites[index];
        }
        break;
      case Property::Unknown:
        break;
    }
  }
}

void Animation::Remove(Animator& a) {
  auto it = std::find(animators_.begin(), animators_.end(), &a);
  if (it == animators_.end()) return;
  // Erasing during the pass would shift the next animator into a slot already visited and skip it
  // for this frame, so the slot is emptied and removed when Update ends.
  if (updating_) {
    *it = nullptr;
    holes_ = true;
  } else {
    animators_.erase(it);
  }
}

void Animation::Update(float dt) {
  updating_ = true;
  // The count is taken up front, so animators added by a hook wait for the next frame. Indexing
  // stays valid if such an addition reallocates the vector.
  for (size_t i = 0, n = animators_.size(); i < n; ++i)
    if (Animator* a = animators_[i]) CallHook(*a, "Advance", [&] { a->Advance(dt); });
  updating_ = false;
  if (std::exchange(holes_, false)) std::erase(animators_, nullptr);
}

}  // namespace engine

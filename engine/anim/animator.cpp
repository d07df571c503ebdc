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

void Animator::OnEnable() {
  triggers_.clear();
  current_.clear();
  if (auto* s = Find(defaultState))
    Enter(*s);
  else if (!states.empty())
    Enter(states.front());
  engine().animation().Add(*this);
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

const AnimatorState* Animator::Find(std::string_view name) const {
  for (auto& s : states)
    if (s.name == name) return &s;
  return nullptr;
}

void Animator::Play(std::string_view state) {
  if (auto* s = Find(state)) Enter(*s);
}

void Animator::Enter(const AnimatorState& s) {
  current_ = s.name;
  time_ = 0;
  Apply(s, 0);
  for (auto& e : s.clip.events)
    if (e.time <= 0) CallHook(*this, "event", [&] { e.call.Invoke(); });
}

void Animator::Advance(float dt) {
  // Transitions first, in the order they are listed.
  for (auto& t : transitions) {
    if (t.from != "*" && t.from != current_) continue;
    const AnimatorState* to = Find(t.to);
    if (!to) continue;
    if (!t.trigger.empty()) {
      auto it = triggers_.find(t.trigger);
      if (it == triggers_.end()) continue;
      triggers_.erase(it);
      Enter(*to);
      return;
    }
    if (!t.parameter.empty() && GetBool(t.parameter) == t.value && to->name != current_) {
      Enter(*to);
      return;
    }
  }
  const AnimatorState* s = Find(current_);
  if (!s) return;
  float before = time_;
  time_ += dt * s->speed;
  const AnimationClip& clip = s->clip;
  float length = clip.length;
  // Events between the last time and now fire once each.
  for (auto& e : clip.events)
    if (e.time > before && e.time <= time_ + 1e-6f) {
      CallHook(*this, "event", [&] { e.call.Invoke(); });
      if (current_ != s->name) return;  // the event changed state
    }
  if (length > 0 && time_ >= length) {
    if (clip.loop) {
      time_ = std::fmod(time_, length);
    } else if (!s->next.empty()) {
      Apply(*s, length);
      if (auto* next = Find(s->next)) Enter(*next);
      return;
    }
  }
  Apply(*s, length > 0 ? std::min(time_, length) : time_);
}

namespace {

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

void SetOpacity(GameObject& o, float a) {
  if (auto* g = o.GetComponent<CanvasGroup>()) return void(g->alpha = a);
  bool any = false;
  for (auto& c : o.components()) {
    if (auto* s = dynamic_cast<SpriteRenderer*>(c.get()))
      s->SetOpacity(a), any = true;
    else if (auto* g = dynamic_cast<Graphic*>(c.get()))
      g->SetOpacity(a), any = true;
  }
  (void)any;
}

}  // namespace

void Animator::Apply(const AnimatorState& s, float t) {
  for (auto& tr : s.clip.tracks) {
    GameObject* target = tr.path.empty() ? &gameObject() : gameObject().FindChild(tr.path);
    if (!target || tr.times.empty()) continue;
    size_t index = 0;
    float v = Sample(tr, t, index);
    Transform& x = target->transform();
    const std::string& p = tr.property;
    if (p == "position.x")
      x.SetLocalPosition({v, x.localPosition().y, x.localPosition().z});
    else if (p == "position.y")
      x.SetLocalPosition({x.localPosition().x, v, x.localPosition().z});
    else if (p == "scale")
      x.SetLocalScale({v, v, x.localScale().z});
    else if (p == "scale.x")
      x.SetLocalScale({v, x.localScale().y, x.localScale().z});
    else if (p == "scale.y")
      x.SetLocalScale({x.localScale().x, v, x.localScale().z});
    else if (p == "rotation")
      x.SetLocalRotation(v);
    else if (p == "opacity")
      SetOpacity(*target, v);
    else if (p == "active")
      target->SetActive(v >= 0.5f);
    else if (p == "anchoredPosition.x" || p == "anchoredPosition.y") {
      if (auto* rt = target->GetComponent<RectTransform>())
        (p.back() == 'x' ? rt->anchoredPosition.x : rt->anchoredPosition.y) = v;
    } else if (p == "sprite" && index < tr.sprites.size()) {
      if (auto* sr = target->GetComponent<SpriteRenderer>())
        sr->sprite = tr.sprites[index];
      else if (auto* im = target->GetComponent<Image>())
        im->sprite = tr.sprites[index];
    }
  }
}

void Animation::Update(float dt) {
  auto list = animators_;
  for (Animator* a : list)
    if (std::find(animators_.begin(), animators_.end(), a) != animators_.end())
      CallHook(*a, "Advance", [&] { a->Advance(dt); });
}

}  // namespace engine

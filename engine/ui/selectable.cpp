/*
 * Implements the interactive controls: buttons, sliders, text fields and scroll views, which share
 * one test of whether they may react. Input changes a control's own state first, then its visuals
 * are updated, and listeners hear of it through CallHook. Listeners added in code run before the
 * bound callbacks, and both work from copies because they may change the control while they run.
 * Button tints are the exception to immediate visuals, as they are applied in LateUpdate.
 */
#include "engine/ui/selectable.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/hook_call.h"
#include "engine/core/utf8.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui.h"

#include <algorithm>
#include <cmath>

namespace engine {

void Selectable::Fields(FieldVisitor& v) {
  v("interactable", interactable);
}

// Walks from this object to the root, so one CanvasGroup switched off disables every control below
// it, whatever the groups in between say.
bool Selectable::IsInteractable() const {
  if (!interactable) return false;
  for (const GameObject* o = &gameObject(); o; o = o->parent())
    if (auto* g = o->GetComponent<CanvasGroup>(); g && !g->interactable) return false;
  return true;
}

// Button --------------------------------------------------------------------

void Button::Fields(FieldVisitor& v) {
  Selectable::Fields(v);
  v("targetGraphic", targetGraphic);
  v("normalColor", normalColor);
  v("pressedColor", pressedColor);
  v("disabledColor", disabledColor);
  v("onClick", onClick);
  v("onPress", onPress);
  v("onRelease", onRelease);
  // The id -1 keeps this press apart from the mouse, which is 0, and fingers, which count from 1.
  v.Method("Press", [this] { Press(-1); });
}

ListenerId Button::Add(Kind kind, std::function<void()> fn) {
  uint64_t id = nextId_++;
  listeners_.push_back({id, kind, std::move(fn)});
  return {id};
}

ListenerId Button::AddPressListener(std::function<void()> fn) {
  return Add(Kind::Press, std::move(fn));
}
ListenerId Button::AddReleaseListener(std::function<void()> fn) {
  return Add(Kind::Release, std::move(fn));
}
ListenerId Button::AddClickListener(std::function<void()> fn) {
  return Add(Kind::Click, std::move(fn));
}

void Button::RemoveListener(ListenerId id) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.id == id.value; });
}

void Button::RemoveAllListeners() {
  listeners_.clear();
}

// Listeners may add or remove listeners (or switch the button off) while
// they run, so a snapshot is called.
void Button::Fire(Kind kind) {
  const auto& bound = kind == Kind::Press ? onPress : kind == Kind::Release ? onRelease : onClick;
  std::vector<std::function<void()>> fns;
  for (auto& l : listeners_)
    if (l.kind == kind) fns.push_back(l.fn);
  // The bound callbacks are copied only after these listeners have run, so a change a listener
  // makes to that list takes effect in the same Fire, while one to listeners_ waits for the next.
  for (auto& fn : fns) CallHook(*this, "listener", fn);
  for (auto& cb : std::vector<Callback>(bound)) CallHook(*this, "callback", [&] { cb.Invoke(); });
}

void Button::Press(int pointerId) {
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  // A pointer counts once until it is released; a second finger has its own id and fires the press
  // listeners again.
  if (std::find(pointers_.begin(), pointers_.end(), pointerId) != pointers_.end()) return;
  // Opened before Fire and held until the method returns, so the scope spans all the listeners.
  Ui::ButtonInputScope input(engine().ui(), *this, ButtonInput::Press, pointerId);
  // Recorded before the listeners run, so a listener that calls Release for this pointer finds it.
  pointers_.push_back(pointerId);
  Fire(Kind::Press);
}

void Button::Release(int pointerId, bool click) {
  auto it = std::find(pointers_.begin(), pointers_.end(), pointerId);
  if (it == pointers_.end()) return;
  // A release the button no longer hears still lets go of the pointer; a
  // replay must let go of it too.
  Ui::ButtonInputScope input(engine().ui(), *this,
                             click ? ButtonInput::Click : ButtonInput::Release, pointerId);
  pointers_.erase(it);
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  // A click is heard as a release followed by a click, so release listeners run in both cases.
  Fire(Kind::Release);
  if (click) Fire(Kind::Click);
}

// Drops the pointers without firing release listeners; a later Release for one of them finds
// nothing and returns.
void Button::OnDisable() {
  pointers_.clear();
}

void Button::LateUpdate() {
  Image* g = targetGraphic.get();
  if (!g) return;
  // The untinted colour is taken once, so each frame multiplies from the same base: 0.8 with a
  // tint of 0.5 stays 0.4 rather than sinking to 0.2 on the next frame. Alpha comes from the
  // graphic's present colour, so opacity set elsewhere is kept.
  if (!tinted_) {
    baseColor_ = g->color;
    tinted_ = true;
  }
  Color tint = !IsInteractable() ? disabledColor : pressed() ? pressedColor : normalColor;
  g->color = {baseColor_.r * tint.r, baseColor_.g * tint.g, baseColor_.b * tint.b, g->color.a};
}

// Slider --------------------------------------------------------------------

void Slider::Fields(FieldVisitor& v) {
  Selectable::Fields(v);
  v("minValue", minValue);
  v("maxValue", maxValue);
  v("wholeNumbers", wholeNumbers);
  // The setter clamps against the range as it stands at that moment, which is why the range fields
  // are visited first. It neither notifies listeners nor moves the visuals.
  v.Property<float>(
      "value", [&] { return value_; }, [&](float x) { value_ = Clamp(x); });
  v("fillRect", fillRect);
  v("handleRect", handleRect);
  v("onValueChanged", onValueChanged);
  v.Method("SetValue", [this](float x) { SetValue(x); });
}

float Slider::Clamp(float v) const {
  // std::clamp needs its lower bound first, so min and max sort the bounds when the range runs
  // backwards.
  float c = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
  return wholeNumbers ? std::round(c) : c;
}

float Slider::normalizedValue() const {
  // Equal bounds would divide by zero. A reversed range works: from 10 to 0, the value 7 gives -3
  // / -10 = 0.3.
  return maxValue == minValue ? 0 : (value_ - minValue) / (maxValue - minValue);
}

void Slider::SetValueWithoutNotify(float v) {
  value_ = Clamp(v);
  UpdateVisuals();
}

void Slider::SetValue(float v) {
  float next = Clamp(v);
  // Compared after clamping, so dragging further past an end does not notify again.
  if (next == value_) return;
  value_ = next;
  UpdateVisuals();
  auto listeners = listeners_;
  for (auto& entry : listeners) {
    auto& fn = entry.second;
    // Reads value_ at each call, so if a listener sets another value, those after it receive the
    // newer one.
    CallHook(*this, "listener", [&] { fn(value_); });
  }
  // Each callback is copied, so filling in its argument leaves the stored one unchanged.
  for (auto cb : onValueChanged) {
    cb.arg = MethodArg::Float(value_);
    CallHook(*this, "callback", [&] { cb.Invoke(); });
  }
}

ListenerId Slider::AddValueChangedListener(std::function<void(float)> fn) {
  uint64_t id = nextId_++;
  listeners_.emplace_back(id, std::move(fn));
  return {id};
}

void Slider::SetFromPointer(const PointerInfo& p) {
  if (!IsInteractable()) return;
  Rect r = FrameOf(gameObject()).rect;
  if (r.w <= 0) return;
  // With r.x at -50 and a width of 200, a local x of 50 gives t = 0.5, which is 5 in a range of 0
  // to 10.
  float t = Clamp01((p.local.x - r.x) / r.w);
  SetValue(minValue + t * (maxValue - minValue));
}

// Only the horizontal anchors move: the fill stretches from the left edge to t and the handle sits
// at t, so both follow later changes of the parent's size.
void Slider::UpdateVisuals() {
  float t = Clamp01(normalizedValue());
  if (auto* f = fillRect.get()) {
    f->anchorMin.x = 0;
    f->anchorMax.x = t;
  }
  if (auto* h = handleRect.get()) {
    h->anchorMin.x = t;
    h->anchorMax.x = t;
  }
}

// InputField ----------------------------------------------------------------

void InputField::Fields(FieldVisitor& v) {
  Selectable::Fields(v);
  v("textComponent", textComponent);
  v("placeholder", placeholder);
  v.Enum("contentType", contentType,
         {{"standard", Content::Standard},
          {"password", Content::Password},
          {"email", Content::Email},
          {"integer", Content::Integer}});
  v("characterLimit", characterLimit);
  v.Property<std::string>(
      "text", [&] { return text_; }, [&](std::string t) { text_ = std::move(t); });
  v("onEndEdit", onEndEdit);
  v("onSubmit", onSubmit);
}

void InputField::SetText(std::string t) {
  text_ = std::move(t);
  Refresh();
}

void InputField::Awake() {
  // One line at the size the scene gives it, never shrunk to fit: a long
  // text scrolls instead.
  if (Text* shown = textComponent.get()) {
    shown->wrap = shown->bestFit = false;
    shown->clip = true;
  }
  if (GameObject* p = placeholder.get())
    if (Text* hint = p->GetComponent<Text>()) hint->clip = true;
}

float InputField::ScrollFor(const std::string& line) {
  Text* shown = textComponent.get();
  if (!shown) return 0;
  float room = FrameOf(shown->gameObject()).rect.w;
  // The width is measured again only when the line or the room changes, not on every frame of a
  // blinking caret.
  if (line != measured_ || room != measuredRoom_) {
    measured_ = line;
    measuredRoom_ = room;
    // A line of 340 units in a room of 300 scrolls by 40, which keeps its end and the caret in
    // view; a line that fits does not scroll.
    scroll_ = std::max(0.0f, shown->LineWidth(line) - room);
  }
  return scroll_;
}

void InputField::Refresh() {
  if (Text* shown = textComponent.get()) {
    std::string visible;
    if (contentType == Content::Password)
      for (size_t i = 0, n = utf8::Count(text_); i < n; ++i) visible += "\u2022";
    else
      visible = text_;
    // Measured with the caret, so that its blinking never moves the text.
    shown->scrollX = focused_ ? ScrollFor(visible + "|") : 0;
    // The caret shows for the first half of each second: at 2.3 it is on, at 1.7 off. The bar goes
    // into the displayed copy and never into text_.
    if (focused_ && std::fmod(caretTime_, 1.0f) < 0.5f) visible += "|";
    shown->text = visible;
  }
  if (GameObject* p = placeholder.get()) p->SetActive(text_.empty());
}

void InputField::Update() {
  if (!focused_) return;
  caretTime_ += deltaTime();
  Refresh();
}

void InputField::Focus() {
  if (!IsInteractable() || focused_) return;
  engine().ui().SetFocus(this);
  focused_ = true;
  caretTime_ = 0;
  Refresh();
}

void InputField::Blur() {
  if (!focused_) return;
  // Cleared before anything else is called, so a Blur made again from SetFocus or a listener
  // returns at once.
  focused_ = false;
  // Focus is given up only if this field still has it, so a focus already passed to another field
  // survives.
  if (engine().ui().focus() == this) engine().ui().SetFocus(nullptr);
  Refresh();
  auto listeners = endEdit_;
  for (auto& fn : listeners) CallHook(*this, "listener", [&] { fn(text_); });
  for (auto cb : onEndEdit) {
    cb.arg = MethodArg::String(text_);
    CallHook(*this, "callback", [&] { cb.Invoke(); });
  }
}

void InputField::OnDisable() {
  if (focused_) Blur();
}

void InputField::Type(std::string_view typed) {
  if (!IsInteractable()) return;
  for (size_t i = 0; i < typed.size();) {
    utf8::Step step = utf8::Next(typed.substr(i));
    std::string_view cp = typed.substr(i, step.length);
    i += step.length;
    if (!step.valid) continue;  // broken sequences never enter a field
    char32_t c = step.codepoint;
    if (c < 0x20 || c == 0x7F) continue;  // control characters never enter a field
    // A minus sign is accepted only as the first character, so typing "3-4" into an empty field
    // leaves "34".
    if (contentType == Content::Integer && !(c >= '0' && c <= '9') && !(c == '-' && text_.empty()))
      continue;
    if (contentType == Content::Email && c == ' ') continue;
    // The limit counts code points and is checked for each one, so a long paste is cut at the
    // limit; zero or less means no limit.
    if (characterLimit > 0 && static_cast<int>(utf8::Count(text_)) >= characterLimit) break;
    text_ += cp;
  }
  Refresh();
}

void InputField::Backspace() {
  if (text_.empty()) return;
  // Erases from the start of the last code point, so a character of several bytes goes whole and
  // the text stays valid UTF-8.
  text_.erase(utf8::PreviousStart(text_, text_.size()));
  Refresh();
}

void InputField::Submit() {
  // Submit callbacks run before Blur, so they come ahead of the end-edit listeners.
  for (auto cb : onSubmit) {
    cb.arg = MethodArg::String(text_);
    CallHook(*this, "callback", [&] { cb.Invoke(); });
  }
  Blur();
}

ListenerId InputField::AddEndEditListener(std::function<void(const std::string&)> fn) {
  endEdit_.push_back(std::move(fn));
  return {endEdit_.size()};
}

// ScrollRect ----------------------------------------------------------------

void ScrollRect::Fields(FieldVisitor& v) {
  Selectable::Fields(v);
  v("content", content);
  v("horizontal", horizontal);
  v("vertical", vertical);
  v("scrollSensitivity", scrollSensitivity);
  v("clip", clip);
}

void ScrollRect::ScrollBy(Vec2 delta) {
  RectTransform* c = content.get();
  if (!c || !IsInteractable()) return;
  if (horizontal) c->anchoredPosition.x += delta.x;
  // With y up, a positive delta raises the content and brings its lower part into view.
  if (vertical) c->anchoredPosition.y += delta.y;
  ClampContent();
}

namespace {

// How far the content may move, in its anchored position: `low` shows its
// top (or left) edge at the view's, `low + overflow` its bottom (or right).
struct ScrollRange {
  float lowY = 0, overflowY = 0;
  float lowX = 0, overflowX = 0;
};

// The content is a child of the view; its edges follow its anchors and
// pivot, so a content pivoted anywhere still scrolls from its top.
ScrollRange RangeOf(const GameObject& view, const RectTransform& c) {
  Rect v = FrameOf(view).rect;
  Rect own = FrameOf(c.gameObject()).rect;
  ScrollRange r;
  // In a view 300 high with a centred pivot, content 500 high overflows by 200. Centred anchors
  // and pivot put its top at 250 against the view's 150, so lowY is -100 and y runs from -100 to
  // 100.
  r.overflowY = std::max(0.0f, own.h - v.h);
  r.overflowX = std::max(0.0f, own.w - v.w);
  // The content's top and left edges with a zero anchored position, in the view's space.
  float anchorY = v.y + Lerp(c.anchorMin.y, c.anchorMax.y, c.pivot.y) * v.h;
  float anchorX = v.x + Lerp(c.anchorMin.x, c.anchorMax.x, c.pivot.x) * v.w;
  float topAtZero = anchorY + own.y + own.h, leftAtZero = anchorX + own.x;
  // A content that fits stays where its layout puts it.
  r.lowY = r.overflowY > 0 ? v.y + v.h - topAtZero : 0;
  // Horizontally the low end lines up the right edges, and lowX + overflowX the left ones.
  r.lowX = r.overflowX > 0 ? v.x - leftAtZero - r.overflowX : 0;
  return r;
}

}  // namespace

// The content may move until its far edge meets the viewport's.
void ScrollRect::ClampContent() {
  RectTransform* c = content.get();
  if (!c) return;
  ScrollRange r = RangeOf(gameObject(), *c);
  Vec2& p = c->anchoredPosition;
  // Without overflow both bounds are 0, so the position on that axis becomes 0.
  p.y = std::clamp(p.y, r.lowY, r.lowY + r.overflowY);
  p.x = std::clamp(p.x, r.lowX, r.lowX + r.overflowX);
}

float ScrollRect::verticalNormalizedPosition() const {
  RectTransform* c = content.get();
  if (!c) return 1;
  ScrollRange r = RangeOf(gameObject(), *c);
  // 1 is the top and 0 the bottom: with lowY -100 and overflow 200, a y of -50 gives 1 - 50 / 200
  // = 0.75. Content that fits counts as at the top.
  return r.overflowY > 0 ? 1 - (c->anchoredPosition.y - r.lowY) / r.overflowY : 1;
}

void ScrollRect::SetVerticalNormalizedPosition(float position) {
  RectTransform* c = content.get();
  if (!c) return;
  ScrollRange r = RangeOf(gameObject(), *c);
  // Inverts the formula of the getter: 0.75 in that same range gives -100 + 0.25 * 200 = -50.
  c->anchoredPosition.y = r.lowY + (1 - Clamp01(position)) * r.overflowY;
}

}  // namespace engine

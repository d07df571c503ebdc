/*
 * Turns input events into calls on UI controls and draws the canvases. A press is hit-tested
 * against the canvases from the top down, climbs from the graphic it hit to the nearest enabled
 * control, and is then tracked by pointer id, so later moves and the release go to that control
 * wherever the pointer is. Keys go to the focused field first and to key bindings otherwise.
 * Scripts press controls by name through Press, Release, Click and Type, without a hit test. Draw
 * and HitTest walk the same tree in the same order, so what is drawn last is also hit first.
 */
#include "engine/ui/ui.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace engine {
namespace {

// Scroll views take over a press once it has moved this far (canvas units).
constexpr float kDragThreshold = 12;

// Maps the four corners to the screen and takes the box around them, so a rotated element yields
// an upright box larger than itself.
Rect ScreenBounds(const Canvas& canvas, const GameObject& o) {
  UiFrame f = FrameOf(o);
  Vec2 c[4] = {f.toCanvas.Apply({f.rect.x, f.rect.y}),
               f.toCanvas.Apply({f.rect.x + f.rect.w, f.rect.y}),
               f.toCanvas.Apply({f.rect.x + f.rect.w, f.rect.y + f.rect.h}),
               f.toCanvas.Apply({f.rect.x, f.rect.y + f.rect.h})};
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (Vec2 p : c) {
    Vec2 s = canvas.CanvasToScreen(p);
    x0 = std::min(x0, s.x), x1 = std::max(x1, s.x), y0 = std::min(y0, s.y), y1 = std::max(y1, s.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

// Rects that do not meet give an empty rect, not a negative one: spans 0..10 and 20..30 give x0 =
// 20, x1 = 10 and a width of max(0, -10) = 0.
Rect Intersect(const Rect& a, const Rect& b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

bool Clips(const GameObject& o) {
  auto* s = o.GetComponent<ScrollRect>();
  return s && s->clip && s->enabled();
}

// Skips disabled controls and goes on upwards. Interactability is not asked here, so a control
// with interactable off still receives the event instead of passing it to one behind.
Selectable* HandlerOf(GameObject* o) {
  for (; o; o = o->parent())
    for (auto& c : o->components())
      if (auto* s = dynamic_cast<Selectable*>(c.get()); s && s->isActiveAndEnabled()) return s;
  return nullptr;
}

// Starts at the parent, so a scroll view passed in finds the one around it, not itself.
ScrollRect* ScrollAbove(const Selectable& s) {
  for (GameObject* o = s.gameObject().parent(); o; o = o->parent())
    if (auto* sr = o->GetComponent<ScrollRect>(); sr && sr->isActiveAndEnabled()) return sr;
  return nullptr;
}

}  // namespace

void Ui::AddCanvas(Canvas& c) {
  canvases_.push_back(&c);
}
void Ui::RemoveCanvas(Canvas& c) {
  std::erase(canvases_, &c);
}

bool Ui::LoadBindings(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) return error = path + ": cannot open", false;
  // With exceptions off, malformed JSON comes back as a discarded value, which the is_object test
  // below also turns away.
  auto j = nlohmann::json::parse(in, nullptr, false);
  if (!j.is_object())
    return error = path + ": expected a JSON object of key -> [button names]", false;
  for (auto& [key, names] : j.items()) {
    if (!names.is_array()) return error = path + ": \"" + key + "\" must list button names", false;
    // Names are appended, so loading a second file adds to the bindings already there. Entries
    // that are not strings are skipped without an error.
    for (auto& n : names)
      if (n.is_string()) bindings_[key].push_back(n.get<std::string>());
  }
  return true;
}

std::vector<Canvas*> Ui::SortedCanvases() const {
  std::vector<Canvas*> out = canvases_;
  // The sort is stable: canvases of equal sortingOrder stay in the order they were added, so
  // drawing and hit testing agree on which is in front.
  std::stable_sort(out.begin(), out.end(),
                   [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return out;
}

void Ui::Draw(Renderer& r) {
  for (Canvas* canvas : SortedCanvases()) {
    struct Walker {
      Renderer& r;
      const Canvas& canvas;
      void Visit(GameObject& o, float alpha, const Rect* clip) {
        if (!o.activeInHierarchy()) return;
        // Group alphas multiply down the tree: 0.5 inside 0.5 draws at 0.25. At zero the whole
        // subtree is skipped.
        if (auto* g = o.GetComponent<CanvasGroup>(); g && g->enabled()) alpha *= g->alpha;
        if (alpha <= 0) return;
        UiDrawContext ctx{r, canvas, alpha};
        for (auto& c : o.components())
          if (auto* gr = dynamic_cast<Graphic*>(c.get()); gr && gr->enabled()) gr->DrawUi(ctx);
        Rect inner;
        const Rect* childClip = clip;
        // Set up after the object's own graphics are drawn, so a scroll view clips its children
        // but not its own background. A nested view gets the overlap with the outer clip.
        if (Clips(o)) {
          inner = ScreenBounds(canvas, o);
          if (clip) inner = Intersect(inner, *clip);
          childClip = &inner;
        }
        if (childClip != clip) r.SetClip(*childClip);
        for (GameObject* child : o.children()) Visit(*child, alpha, childClip);
        // Gives the siblings visited next the clip that was in force before this object.
        if (childClip != clip) clip ? r.SetClip(*clip) : r.ClearClip();
      }
    } walker{r, *canvas};
    walker.Visit(canvas->gameObject(), 1, nullptr);
  }
}

Ui::Hit Ui::HitTest(Vec2 screen) const {
  auto canvases = SortedCanvases();
  // Backwards through the drawing order, so the frontmost canvas with a hit ends the search.
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
    Canvas* canvas = *it;
    if (!canvas->isActiveAndEnabled() || (only_ && canvas != only_)) continue;
    Vec2 point = canvas->ScreenToCanvas(screen);
    GameObject* top = nullptr;
    struct Walker {
      const Canvas& canvas;
      Vec2 screen, point;
      GameObject*& top;
      void Visit(GameObject& o, bool blocks) {
        if (!o.activeInHierarchy()) return;
        // Passed by value down the tree: the group frees its whole subtree from hits, and a group
        // further down cannot turn them on again.
        if (auto* g = o.GetComponent<CanvasGroup>(); g && g->enabled() && !g->blocksRaycasts)
          blocks = false;
        // Children scrolled out of view cannot be hit, since the point must lie inside the
        // clipping element's screen box.
        if (Clips(o) && !ScreenBounds(canvas, o).Contains(screen)) return;
        if (blocks)
          for (auto& c : o.components()) {
            auto* gr = dynamic_cast<Graphic*>(c.get());
            if (!gr || !gr->enabled() || !gr->raycastTarget) continue;
            UiFrame f = FrameOf(o);
            // A zero scale leaves a transform without an inverse, so the point cannot be brought
            // into the element's space.
            if (f.toCanvas.Determinant() == 0) continue;
            // The walk goes on after a hit. Later graphics are drawn over earlier ones, so the
            // last match is the one on top.
            if (gr->HitTest(f.toCanvas.Inverse().Apply(point), f.rect)) top = &o;
          }
        for (GameObject* child : o.children()) Visit(*child, blocks);
      }
    } walker{*canvas, screen, point, top};
    walker.Visit(canvas->gameObject(), true);
    if (top) return {top, canvas};
  }
  return {};
}

Selectable* Ui::ControlAt(Vec2 screen) const {
  return HandlerOf(HitTest(screen).object);
}

void Ui::SetFocus(InputField* field) {
  InputField* old = focus_.get();
  focus_ = field;
  // Blur runs the old field's end-of-edit listeners, and focus_ already names the new field by
  // then.
  if (old && old != field) old->Blur();
}

void Ui::PointerDown(int id, Vec2 screen) {
  Hit hit = HitTest(screen);
  Selectable* target = HandlerOf(hit.object);
  // Comes before the early return, so a press on empty space also ends the edit.
  if (focus_ && focus_.get() != target) focus_->Blur();
  if (!target || !hit.canvas) return;
  Vec2 p = hit.canvas->ScreenToCanvas(screen);
  // Recorded before the control hears of the press. Both points start equal: down stays for the
  // drag threshold, last moves along for the deltas.
  pointers_[id] = {target, hit.canvas, p, p};
  UiFrame f = FrameOf(target->gameObject());
  target->OnPointerDown({id, p, f.toCanvas.Inverse().Apply(p), {}, true});
}

void Ui::PointerMove(int id, Vec2 screen) {
  auto it = pointers_.find(id);
  // The references turn null when the control or canvas is gone, and the rest of that pointer's
  // moves are dropped.
  if (it == pointers_.end() || !it->second.target || !it->second.canvas) return;
  Tracked& t = it->second;
  Vec2 p = t.canvas->ScreenToCanvas(screen);
  Vec2 delta = p - t.last;
  t.last = p;
  Selectable* target = t.target.get();
  // Measured straight from the press point: (9, 9) is about 12.7 units away and hands over,
  // exactly 12 does not. The scroll view captures drags itself, so the handover is not repeated on
  // the next move.
  if (!target->capturesChildDrags() && (p - t.down).Length() > kDragThreshold)
    if (ScrollRect* scroll = ScrollAbove(*target)) {
      // Lets a button come up without a click before the scroll view takes the pointer.
      target->OnPointerCancel({id, p, {}, {}, false});
      t.target = scroll;
      target = scroll;
    }
  UiFrame f = FrameOf(target->gameObject());
  target->OnDrag({id, p, f.toCanvas.Inverse().Apply(p), delta, true});
}

void Ui::PointerUp(int id, Vec2 screen) {
  auto it = pointers_.find(id);
  if (it == pointers_.end()) return;
  Tracked t = it->second;
  // Forgotten before the control is told, so listeners run with this pointer no longer tracked.
  pointers_.erase(it);
  Selectable* target = t.target.get();
  if (!target || !t.canvas) return;
  Vec2 p = t.canvas->ScreenToCanvas(screen);
  UiFrame f = FrameOf(target->gameObject());
  // ControlAt climbs to the control as PointerDown did, so a release over a button's label still
  // counts as over the button.
  target->OnPointerUp({id, p, f.toCanvas.Inverse().Apply(p), {}, ControlAt(screen) == target});
}

void Ui::FocusNextField() {
  std::vector<InputField*> fields;
  for (auto& o : engine_.activeScene().objects())
    if (auto* f = o->GetComponent<InputField>();
        f && f->isActiveAndEnabled() && f->IsInteractable())
      fields.push_back(f);
  if (fields.empty()) return;
  // With fields A, B, C the focus goes from C back to A. Without a focused field the search finds
  // nothing and A is taken.
  auto it = std::find(fields.begin(), fields.end(), focus_.get());
  InputField* next = it == fields.end() || it + 1 == fields.end() ? fields.front() : *(it + 1);
  next->Focus();
}

void Ui::KeyDown(const std::string& key) {
  if (InputField* f = focus_.get()) {
    if (key == "Backspace")
      f->Backspace();
    else if (key == "Return" || key == "Enter" || key == "Keypad Enter")
      f->Submit();
    else if (key == "Tab")
      FocusNextField();
    else if (key == "Escape")
      f->Blur();
    // A focused field swallows every key, so typing does not set off bound buttons.
    return;
  }
  if (key == "Tab") return FocusNextField();
  if (!keyBindings_) return;
  auto b = bindings_.find(key);
  if (b == bindings_.end()) return;
  auto& pressed = keyPresses_[key];
  for (auto& name : b->second) {
    // Each press gets an id of its own, counting from 1000 and so clear of the script and bot
    // pointers. Two keys bound to one button therefore hold it separately.
    int id = nextKeyPointer_++;
    if (Press(name, id)) pressed.emplace_back(name, id);
  }
}

void Ui::KeyUp(const std::string& key) {
  auto it = keyPresses_.find(key);
  if (it == keyPresses_.end()) return;
  // Taken out of the map before the listeners run. The names are looked up again, so a button that
  // has gone since the key went down is passed over.
  auto presses = std::move(it->second);
  keyPresses_.erase(it);
  for (auto& [name, id] : presses)
    if (GameObject* o = FindControlObject(name))
      if (auto* b = o->GetComponent<Button>()) b->Release(id, true);
}

void Ui::ProcessInput(const Input& input, const Canvas* only) {
  // Read by HitTest, so it limits pointers and the wheel; key and text events are not affected.
  only_ = only;
  for (auto& e : input.events()) {
    switch (e.kind) {
      case InputEvent::Kind::Pointer:
        if (e.pointer.phase == PointerPhase::Down)
          PointerDown(e.pointer.id, e.pointer.position);
        else if (e.pointer.phase == PointerPhase::Move)
          PointerMove(e.pointer.id, e.pointer.position);
        else
          PointerUp(e.pointer.id, e.pointer.position);
        break;
      case InputEvent::Kind::KeyDown:
        KeyDown(e.text);
        break;
      case InputEvent::Kind::KeyUp:
        KeyUp(e.text);
        break;
      case InputEvent::Kind::Text:
        if (InputField* f = focus_.get()) f->Type(e.text);
        break;
      case InputEvent::Kind::Wheel:
        if (Selectable* s = ControlAt(input.pointerPosition())) {
          ScrollRect* scroll = dynamic_cast<ScrollRect*>(s);
          // The wheel over a button or field inside a list scrolls the list.
          if (!scroll) scroll = ScrollAbove(*s);
          if (scroll) scroll->OnScroll(e.wheel);
        }
        break;
    }
  }
  only_ = nullptr;
}

void Ui::BeginInputStage() {
  inInputStage_ = true;
  if (observer_) observer_->InputStageBegins();
}

void Ui::EndInputStage(const Input& input) {
  inInputStage_ = false;
  if (observer_) observer_->InputStageEnds(input);
}

Ui::ButtonInputScope::ButtonInputScope(Ui& ui, const Button& button, ButtonInput what,
                                       int pointerId)
    : ui_(ui), reported_(ui.observer_ && ui.inInputStage_ && ui.buttonDepth_ == 0) {
  // Counts nesting. If a button's listener presses a second button, the depth is already 1 and
  // only the outer press is reported.
  ++ui_.buttonDepth_;
  if (reported_) ui_.observer_->ButtonInputBegins(button, what, pointerId);
}

Ui::ButtonInputScope::~ButtonInputScope() {
  --ui_.buttonDepth_;
  // The observer is asked for again because a listener may have removed it meanwhile.
  if (reported_ && ui_.observer_) ui_.observer_->ButtonInputEnds();
}

GameObject* Ui::FindControlObject(std::string_view name) const {
  return engine_.Find(name);
}

// A control shrunk to nothing (a panel hidden by a zero scale) cannot be
// touched, so it cannot be pressed by name either.
bool Ui::Press(std::string_view name, int pointerId) {
  GameObject* o = FindControlObject(name);
  if (!o || std::abs(FrameOf(*o).toCanvas.Determinant()) < 1e-9f) return false;
  if (auto* b = o->GetComponent<Button>()) return b->Press(pointerId), true;
  if (auto* f = o->GetComponent<InputField>()) return f->Focus(), true;
  return false;
}

bool Ui::Release(std::string_view name, int pointerId) {
  GameObject* o = FindControlObject(name);
  if (!o) return false;
  // Ends the press without a click. The size is not tested, so a button shrunk to nothing after
  // its press can still be released.
  if (auto* b = o->GetComponent<Button>()) return b->Release(pointerId, false), true;
  return false;
}

bool Ui::Click(std::string_view name) {
  GameObject* o = FindControlObject(name);
  if (!o || std::abs(FrameOf(*o).toCanvas.Determinant()) < 1e-9f) return false;
  if (auto* b = o->GetComponent<Button>()) {
    b->Press(kScriptPointer);
    b->Release(kScriptPointer, true);
    return true;
  }
  if (auto* f = o->GetComponent<InputField>()) return f->Focus(), true;
  return false;
}

bool Ui::Type(std::string_view name, std::string_view text) {
  GameObject* o = FindControlObject(name);
  auto* f = o ? o->GetComponent<InputField>() : nullptr;
  if (!f) return false;
  f->Focus();
  // Emptied first, so the text replaces what was there; Blur then runs the end-of-edit listeners
  // as if a player had left the field.
  f->SetText({});
  f->Type(text);
  f->Blur();
  return true;
}

}  // namespace engine

#pragma once
// UI elements that take pointer and key events: buttons, sliders, input
// fields, scroll views. The UI system routes an event to the nearest one at
// or above the element that was hit.

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/math.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {

class Image;

struct PointerInfo {
  int pointerId = 0;
  Vec2 canvas;        // canvas units
  Vec2 local;         // in the element's own rect space
  Vec2 delta;         // canvas units moved since the last event
  bool over = false;  // on release: still over the element
};

class Selectable : public Component {
 public:
  void Fields(FieldVisitor& v) override;

  bool interactable = true;

  // Interactable here and in every enclosing canvas group.
  bool IsInteractable() const;
  virtual void OnPointerDown(const PointerInfo&) {}
  virtual void OnDrag(const PointerInfo&) {}
  virtual void OnPointerUp(const PointerInfo&) {}
  // The pointer left for a scroll view's drag; no click follows.
  virtual void OnPointerCancel(const PointerInfo&) {}
  virtual void OnScroll(float) {}
  // Wants drags that start on a child (scroll views).
  virtual bool capturesChildDrags() const { return false; }
};

// A listener handle, to remove one listener again.
struct ListenerId {
  uint64_t value = 0;
};

class Button final : public Selectable {
 public:
  static constexpr std::string_view kTypeName = "Button";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(FieldVisitor& v) override;
  void LateUpdate() override;
  void OnDisable() override;

  // Run-time listeners (the scene's bound operations are kept apart and are
  // never removed by RemoveAllListeners).
  ListenerId AddPressListener(std::function<void()> fn);
  ListenerId AddReleaseListener(std::function<void()> fn);
  ListenerId AddClickListener(std::function<void()> fn);
  void RemoveListener(ListenerId id);
  void RemoveAllListeners();
  size_t listenerCount() const { return listeners_.size(); }

  // A pointer (finger, mouse, key binding, script) goes down or up.
  void Press(int pointerId);
  void Release(int pointerId, bool click);
  bool pressed() const { return !pointers_.empty(); }

  void OnPointerDown(const PointerInfo& p) override { Press(p.pointerId); }
  void OnPointerUp(const PointerInfo& p) override { Release(p.pointerId, p.over); }
  void OnPointerCancel(const PointerInfo& p) override { Release(p.pointerId, false); }

  Ref<Image> targetGraphic;
  Color normalColor{1, 1, 1, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  std::vector<Callback> onClick, onPress, onRelease;

 private:
  enum class Kind { Press, Release, Click };
  struct Listener {
    uint64_t id;
    Kind kind;
    std::function<void()> fn;
  };
  ListenerId Add(Kind kind, std::function<void()> fn);
  void Fire(Kind kind);

  std::vector<Listener> listeners_;
  std::vector<int> pointers_;
  uint64_t nextId_ = 1;
  bool tinted_ = false;
  Color baseColor_;
};

class Slider final : public Selectable {
 public:
  static constexpr std::string_view kTypeName = "Slider";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(FieldVisitor& v) override;
  void Start() override { UpdateVisuals(); }

  float minValue = 0, maxValue = 1;
  bool wholeNumbers = false;
  Ref<class RectTransform> fillRect, handleRect;
  std::vector<Callback> onValueChanged;

  float value() const { return value_; }
  // Clamps, updates the bar and calls the listeners when the value changes.
  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  float normalizedValue() const;
  ListenerId AddValueChangedListener(std::function<void(float)> fn);
  void RemoveAllListeners() { listeners_.clear(); }

  void OnPointerDown(const PointerInfo& p) override { SetFromPointer(p); }
  void OnDrag(const PointerInfo& p) override { SetFromPointer(p); }

 private:
  void SetFromPointer(const PointerInfo& p);
  void UpdateVisuals();
  float Clamp(float v) const;

  float value_ = 0;
  std::vector<std::pair<uint64_t, std::function<void(float)>>> listeners_;
  uint64_t nextId_ = 1;
};

// A one-line text field. Its text (and placeholder) stay inside the text's
// rect at their set size; a longer text scrolls so the caret at its end
// stays in view while the field has the focus, and shows its start otherwise.
class InputField final : public Selectable {
 public:
  static constexpr std::string_view kTypeName = "InputField";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(FieldVisitor& v) override;
  void Awake() override;
  void Start() override { Refresh(); }
  void Update() override;
  void OnDisable() override;

  enum class Content { Standard, Password, Email, Integer };

  Ref<class Text> textComponent;
  Ref<GameObject> placeholder;
  Content contentType = Content::Standard;
  int characterLimit = 0;
  std::vector<Callback> onEndEdit, onSubmit;

  const std::string& text() const { return text_; }
  void SetText(std::string t);
  bool focused() const { return focused_; }
  void Focus();
  // Leaves the field; the end-of-edit listeners run.
  void Blur();
  // Typed text, Backspace, Enter (Tab is the UI system's).
  void Type(std::string_view utf8);
  void Backspace();
  void Submit();
  ListenerId AddEndEditListener(std::function<void(const std::string&)> fn);

  void OnPointerDown(const PointerInfo&) override { Focus(); }

 private:
  void Refresh();
  // How far the shown text moves left so that `line`'s end is in view.
  float ScrollFor(const std::string& line);
  std::string text_;
  bool focused_ = false;
  // The line and room ScrollFor last measured, and its answer.
  std::string measured_;
  float measuredRoom_ = 0, scroll_ = 0;
  float caretTime_ = 0;
  std::vector<std::function<void(const std::string&)>> endEdit_;
};

class ScrollRect final : public Selectable {
 public:
  static constexpr std::string_view kTypeName = "ScrollRect";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(FieldVisitor& v) override;
  void LateUpdate() override { ClampContent(); }

  Ref<class RectTransform> content;
  bool horizontal = false, vertical = true;
  float scrollSensitivity = 60;
  bool clip = true;

  void OnPointerDown(const PointerInfo&) override {}
  void OnDrag(const PointerInfo& p) override { ScrollBy(p.delta); }
  // A list that only moves sideways takes the wheel sideways.
  void OnScroll(float dy) override {
    ScrollBy(vertical ? Vec2{0, -dy * scrollSensitivity} : Vec2{dy * scrollSensitivity, 0});
  }
  bool capturesChildDrags() const override { return true; }
  void ScrollBy(Vec2 delta);
  // 1 at the top (or left), 0 at the bottom (or right).
  float verticalNormalizedPosition() const;
  void SetVerticalNormalizedPosition(float position);

 private:
  void ClampContent();
};

}  // namespace engine

#pragma once
// A small state machine of animation clips driven by named triggers and
// booleans. Clips are scene data: tracks that key a property of the object
// or of a child (position, scale, rotation, opacity, active, sprite,
// anchored position) and events that call a bound operation at a time.
//
//   {"type": "Animator", "defaultState": "Idle",
//    "states": [{"name": "Idle"},
//               {"name": "Flash", "next": "Idle", "clip": {"length": 0.3, "tracks": [
//                  {"property": "opacity", "times": [0, 0.3], "values": [1, 0]}]}}],
//    "transitions": [{"from": "*", "to": "Flash", "trigger": "fire"}]}

#include "engine/core/component.h"
#include "engine/core/fields.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace engine {

class CanvasGroup;
class Graphic;
class Image;
class RectTransform;
class SpriteRenderer;

struct AnimationTrack {
  std::string path;      // child path; empty for the animator's own object
  std::string property;  // position.x, position.y, scale.x, scale.y, scale, rotation, opacity,
                         // active, sprite, anchoredPosition.x, anchoredPosition.y
  std::vector<float> times;
  std::vector<float> values;
  std::vector<std::string> sprites;  // for "sprite"
  bool step = false;                 // hold each key instead of blending

  void Fields(FieldVisitor& v) {
    v("path", path);
    v("property", property);
    v("times", times);
    v("values", values);
    v("sprites", sprites);
    v("step", step);
  }
};

struct AnimationEvent {
  float time = 0;
  Callback call;
  void Fields(FieldVisitor& v) {
    v("time", time);
    v("call", call);
  }
};

struct AnimationClip {
  float length = 0;
  bool loop = false;
  std::vector<AnimationTrack> tracks;
  std::vector<AnimationEvent> events;
  void Fields(FieldVisitor& v) {
    v("length", length);
    v("loop", loop);
    v("tracks", tracks);
    v("events", events);
  }
};

struct AnimatorState {
  std::string name;
  AnimationClip clip;
  std::string next;  // entered when a clip that does not loop ends
  float speed = 1;
  void Fields(FieldVisitor& v) {
    v("name", name);
    v("clip", clip);
    v("next", next);
    v("speed", speed);
  }
};

struct AnimatorTransition {
  std::string from = "*";  // "*" is any state
  std::string to;
  std::string trigger;    // a trigger, or
  std::string parameter;  // a boolean that must equal `value`
  bool value = true;
  void Fields(FieldVisitor& v) {
    v("from", from);
    v("to", to);
    v("trigger", trigger);
    v("bool", parameter);
    v("value", value);
  }
};

class Animator final : public Component {
 public:
  static constexpr std::string_view kTypeName = "Animator";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;

  std::string defaultState;
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> transitions;

  // A trigger stays set until a transition takes it.
  void SetTrigger(std::string_view name) { triggers_.emplace(name); }
  void ResetTrigger(std::string_view name);
  void SetBool(std::string_view name, bool value) { bools_[std::string(name)] = value; }
  bool GetBool(std::string_view name) const;
  void Play(std::string_view state);
  const std::string& currentState() const { return current_; }
  float stateTime() const { return time_; }

  // The animation pass of the frame loop.
  void Advance(float dt);

 private:
  enum class Property : uint8_t {
    Unknown,
    PositionX,
    PositionY,
    Scale,
    ScaleX,
    ScaleY,
    Rotation,
    Opacity,
    Active,
    AnchoredX,
    AnchoredY,
    Sprite,
  };
  // A track of the current state with what it drives, found when the
  // state is entered.
  struct BoundTrack {
    size_t track = 0;
    Property property = Property::Unknown;
    Ref<GameObject> target;
    Ref<CanvasGroup> group;
    std::vector<Ref<SpriteRenderer>> sprites;
    std::vector<Ref<Graphic>> graphics;
    Ref<RectTransform> rect;
    Ref<Image> image;
  };
  static constexpr int kAnyState = -2;
  // State indices of a transition; -1 for a name no state has.
  struct BoundTransition {
    int from = -1;
    int to = -1;
  };

  int Find(std::string_view name) const;
  void Enter(int state);
  void Bind(const AnimatorState& s);
  void BindTransitions();
  void Apply(const AnimatorState& s, float t);

  std::string current_;
  int currentIndex_ = -1;
  std::vector<BoundTrack> bound_;
  std::vector<BoundTransition> boundTransitions_;
  float time_ = 0;
  std::set<std::string, std::less<>> triggers_;
  std::map<std::string, bool, std::less<>> bools_;
};

// Runs every enabled animator once per frame, after the tasks, in the
// order they were switched on. One switched on during the pass runs from
// the next frame; one switched off is skipped at once.
class Animation {
 public:
  void Add(Animator& a) { animators_.push_back(&a); }
  void Remove(Animator& a);
  void Update(float dt);

 private:
  std::vector<Animator*> animators_;
  bool updating_ = false;
  bool holes_ = false;
};

}  // namespace engine

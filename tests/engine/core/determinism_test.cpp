// A scene run twice with one seed and one input script ends in the same state.

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/input_observer.h"
#include "engine/ui/input_script.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui.h"
#include "tests/engine/support/engine_fixture.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using enginetest::EngineFixture;

// Pushes its body around at random; the button flips the push upward.
class Jostler final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "Jostler";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override { v("button", button); }
  void Start() override {
    // The listener keeps a plain pointer to this component. Without a button the body is still
    // pushed, but up stays false.
    if (auto* b = button.get()) b->AddPressListener([this] { up = !up; });
  }
  void FixedUpdate() override {
    auto* rb = gameObject().GetComponent<engine::Rigidbody2D>();
    // x is drawn before y, as declarators in one declaration are evaluated in order. That order is
    // part of the result: swapping the draws gives another run from the same seed.
    float x = engine().random().Range(-20.0f, 20.0f),
          y = engine().random().Range(-5.0f, up ? 30.0f : 5.0f);
    rb->AddForce({x, y});
    // A hit draws once more, so the number of draws depends on the values drawn. One differing
    // value therefore shifts the draws that follow and shows up in the hash.
    if (engine().random().Range(0, 50) == 0)
      rb->SetAngularVelocity(engine().random().Range(-90.0f, 90.0f));
  }
  engine::Ref<engine::Button> button;
  bool up = false;
};

// Builds the scene as JSON: a button named Flip, a floor, and bodies one unit apart from x = -6.
// Twelve bodies reach x = 5, five reach x = -2. Each body's Jostler refers to the button by its
// name.
std::string Scene(int bodies = 12) {
  std::string objects = R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Flip", "rect": {"sizeDelta": [100, 100]}, "components": [{"type": "Image"}, {"type": "Button"}]}]},
    {"name": "Floor", "components": [{"type": "EdgeCollider2D", "points": [[-20, -4], [20, -4]]}]})";
  for (int i = 0; i < bodies; ++i)
    objects += R"(,{"name": "Body)" + std::to_string(i) + R"(", "position": [)" +
               std::to_string(i - 6) +
               R"(, 0], "components": [{"type": "Rigidbody2D", "linearDrag": 0.2},
                 {"type": "BoxCollider2D", "size": [0.5, 0.5]}, {"type": "Jostler", "button": "Flip"}]})";
  return R"({"objects": [)" + objects + "]}";
}

// Plays four seconds, 240 frames of 1/60, so the last script line at 2.2 seconds is reached, then
// folds the state of the bodies into one number.
uint64_t RunAndHash(uint64_t seed) {
  EngineFixture f({Scene()}, seed);
  f.Register<Jostler>();
  f.Start();
  engine::InputScript script;
  std::string error;
  EXPECT_TRUE(script.Parse("0.5 press Flip\n1.5 press Flip\n2.2 key Up\n", error)) << error;
  // The script runs inside the input stage on the engine's own time, not the wall clock, so a
  // press falls in the same frame on any machine.
  f.engine().onInput = [&] { script.Apply(f.engine(), f.engine().time().time()); };
  f.Frames(240, 1.0f / 60);
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](float v) {
    // Takes the float's exact bits, so the smallest difference changes the hash; there is no
    // tolerance.
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // The multiplication after each xor makes the order count: the same values mixed in another
    // order give another hash.
    h = (h ^ bits) * 1099511628211ull;
  };
  for (auto& o : f.scene().objects())
    if (auto* rb = o->GetComponent<engine::Rigidbody2D>()) {
      engine::Vec3 p = o->transform().position();
      mix(p.x), mix(p.y), mix(o->transform().rotation()), mix(rb->velocity().x),
          mix(rb->velocity().y);
    }
  return h;
}

// The presses a run's input made, frame by frame, as the UI reported them.
class PressLog final : public engine::InputObserver {
 public:
  // Opens a list even for a frame without presses, so the index into frames is the frame's number
  // in the recording.
  void InputStageBegins() override { frames.emplace_back(); }
  void ButtonInputBegins(const engine::Button& b, engine::ButtonInput what, int id) override {
    if (what == engine::ButtonInput::Press) frames.back().push_back({b.gameObject().name(), id});
  }
  void InputStageEnds(const engine::Input&) override {}
  std::vector<std::vector<std::pair<std::string, int>>> frames;
};

TEST(Determinism, ASceneStartedFromTheClockAnotherRunHadPlaysAsThatRunDid) {
  // The run to replay: another scene with bodies of its own first, then the
  // jostlers from wherever that left the clock and the random generator.
  EngineFixture first({Scene(), Scene(5)}, 7);
  first.Register<Jostler>();
  // Starts in the scene with five bodies, so physics and the random generator have a history
  // before the scene under test is loaded.
  first.Start(1);
  first.Frames(100);
  engine::ClockState start;
  // Takes the clock just before the scene is built, the same point at which the replay puts it
  // back.
  first.engine().scenes().beforeBuild = [&](int) { start = first.engine().clock(); };
  first.engine().scenes().LoadScene(0);
  first.Frames(1);
  PressLog log;
  first.engine().ui().SetObserver(&log);
  int frame = 0;
  first.engine().onInput = [&] {
    // Over 240 frames this presses at 70, 140 and 210, with the frame number as the id.
    if (++frame % 70 == 0) first.engine().ui().Press("Flip", frame);
  };
  first.Frames(240);
  // The engine outlives log, which is declared later and destroyed first, so it must not keep the
  // pointer.
  first.engine().ui().SetObserver(nullptr);
  ASSERT_EQ(log.frames.size(), 240u);
  uint64_t played = first.engine().physics().StateHash();

  // Elsewhere, with no history and another seed: the same clock, the same
  // presses in the same frames, the same state.
  auto replay = [&](bool restoreClock) {
    EngineFixture again({Scene(), Scene(5)}, 99);
    again.Register<Jostler>();
    again.engine().scenes().beforeBuild = [&](int) {
      if (restoreClock) again.engine().RestoreClock(start);
    };
    again.Start(0);
    size_t at = 0;
    again.engine().onInput = [&] {
      // Moves one list on per input stage. The 240 frames run below match the 240 lists asserted
      // above, so the index stays in range.
      for (auto& [name, id] : log.frames[at++])
        again.scene().FindAny(name)->GetComponent<engine::Button>()->Press(id);
    };
    again.Frames(240);
    return again.engine().physics().StateHash();
  };
  EXPECT_EQ(replay(true), played);
  // The control run: if it matched as well, the equality above would prove nothing about the
  // clock.
  EXPECT_NE(replay(false), played) << "the hash must depend on where the clock started";
}

TEST(Determinism, SameSeedAndScriptGiveTheSameState) {
  uint64_t first = RunAndHash(7);
  EXPECT_EQ(first, RunAndHash(7));
  // Guards against a hash that ignores the bodies and would make the first comparison pass for any
  // run.
  EXPECT_NE(first, RunAndHash(8)) << "the hash must depend on the run";
}

}  // namespace

// The frame order, creation and removal, and tasks at frame granularity.

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/task.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/rigidbody2d.h"
#include "tests/engine/support/engine_fixture.h"

#include <gmock/gmock.h>

#include <functional>

namespace {

using enginetest::EngineFixture;
using ::testing::ElementsAre;

// Shared by the Recorders of this file and kept from one test to the next, so a test that reads it
// clears it first. Entries read "label.hook", in the order the hooks ran.
std::vector<std::string> journal;

// Writes its label and the hook's name into the journal for each hook it overrides, and on request
// runs a task that writes too, so a test can compare the whole order of a frame with a list.
class Recorder final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "Recorder";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override {
    v("label", label);
    v("tasks", tasks);
  }
  void Awake() override { Log("Awake"); }
  void OnEnable() override { Log("OnEnable"); }
  void Start() override {
    Log("Start");
    if (tasks) StartTask(EveryFrame());
  }
  void FixedUpdate() override { Log("FixedUpdate"); }
  void Update() override { Log("Update"); }
  void LateUpdate() override { Log("LateUpdate"); }
  void OnTriggerEnter2D(engine::Collider2D& other) override {
    // Logs the other side's tag, so the journal shows whom each party met. An object without a tag
    // appears as Untagged.
    Log("Trigger:" + other.gameObject().tag());
  }
  void OnDisable() override { Log("OnDisable"); }
  void OnDestroy() override { Log("OnDestroy"); }

  std::string label;
  bool tasks = false;

 private:
  void Log(const std::string& what) { journal.push_back(label + "." + what); }
  engine::Task EveryFrame() {
    for (;;) {
      // Waits before it logs, so the frame in which Start began the task holds no Task entry. The
      // loop has no end of its own; the task stops with its object.
      co_await engine::NextFrame();
      Log("Task");
    }
  }
};

// Both objects sit at the origin, so A's circle overlaps B's trigger box from the first physics
// step. A has no gravity and stays inside, which gives one enter and no second one.
const char* kTwoRecorders = R"({"objects": [
  {"name": "A", "components": [{"type": "Recorder", "label": "A", "tasks": true},
                               {"type": "Rigidbody2D", "gravityScale": 0}, {"type": "CircleCollider2D", "radius": 0.5}]},
  {"name": "B", "tag": "Resp", "components": [{"type": "Recorder", "label": "B"},
                               {"type": "BoxCollider2D", "size": [2, 2], "isTrigger": true}]}
]})";

TEST(Frame, HooksRunInTheDocumentedOrder) {
  EngineFixture f({kTwoRecorders});
  f.Register<Recorder>();
  journal.clear();
  f.Start();
  // Starting the scene wakes and enables one object fully before the next. Start itself waits for
  // the first frame.
  EXPECT_THAT(journal, ElementsAre("A.Awake", "A.OnEnable", "B.Awake", "B.OnEnable"));
  journal.clear();
  f.Frames(1, 0.02f);  // exactly one fixed step
  EXPECT_THAT(journal, ElementsAre("A.Start", "B.Start", "A.FixedUpdate", "B.FixedUpdate",
                                   "A.Trigger:Resp", "B.Trigger:Untagged", "A.Update", "B.Update",
                                   "A.LateUpdate", "B.LateUpdate"));
  journal.clear();
  f.Frames(1, 0.02f);
  // The second frame has no Start and no trigger entry, as those happened once. The task begun in
  // Start now resumes for the first time, after the Updates and before the LateUpdates.
  EXPECT_THAT(journal, ElementsAre("A.FixedUpdate", "B.FixedUpdate", "A.Update", "B.Update",
                                   "A.Task", "A.LateUpdate", "B.LateUpdate"));
}

TEST(Frame, FixedStepsFollowTheAccumulatedFrameTime) {
  EngineFixture f({kTwoRecorders});
  f.Register<Recorder>();
  f.Start();
  journal.clear();
  f.Frames(144, 1.0f / 144);  // one second at 144 fps is 50 fixed steps
  // A fixed step is 0.02 seconds, longer than one frame here, so many frames have no step. What is
  // left over must carry on to the next frame without loss to reach 50.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "A.FixedUpdate"), 50);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "A.Update"), 144);
}

TEST(Frame, SwitchingOffStopsHooksAndTasksAndSwitchingOnWakesAgain) {
  EngineFixture f({kTwoRecorders});
  f.Register<Recorder>();
  f.Start();
  // Lets Start and the task get going first, so switching off has something to stop.
  f.Frames(2);
  engine::GameObject* a = f.scene().Find("A");
  journal.clear();
  a->SetActive(false);
  f.Frames(3);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "A.Update"), 0);
  // The first entry shows that OnDisable ran before any other hook.
  EXPECT_EQ(journal.front(), "A.OnDisable");
  EXPECT_EQ(f.scene().Find("A"), nullptr) << "inactive objects are not found by name";
  EXPECT_EQ(f.scene().FindAny("A"), a);
  journal.clear();
  a->SetActive(true);
  f.Frames(2);
  EXPECT_EQ(journal.front(), "A.OnEnable");
  // Start does not run a second time when the object comes back, so nothing begins the task anew.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "A.Task"), 0)
      << "the task died when the object went off";
}

// Hooks follow object order however the components came to start: an
// object switched on late, a component added to an older object, one that
// starts while another's Start runs.
class Spawner final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "Spawner";
  std::string_view TypeName() const override { return kTypeName; }
  // Adds a component while the engine is going through the Starts, the hardest moment for keeping
  // the order.
  void Start() override { gameObject().AddComponent<Recorder>().label = "Spawned"; }
};

TEST(Frame, HooksKeepObjectOrderWhateverOrderThingsStartIn) {
  // The order in the file is A, B, C. A is inactive and so starts last, yet its hooks must come
  // first once it is on.
  EngineFixture f({R"({"objects": [
    {"name": "A", "active": false, "components": [{"type": "Recorder", "label": "A"}]},
    {"name": "B", "components": [{"type": "Recorder", "label": "B"}]},
    {"name": "C", "components": [{"type": "Spawner"}]}]})"});
  f.Register<Recorder>();
  f.Register<Spawner>();
  f.Start();
  f.Frames(1);
  f.scene().FindAny("A")->SetActive(true);
  f.scene().Find("B")->AddComponent<Recorder>().label = "B2";
  // Drops what the first frame, switching A on and adding B2 logged, leaving just the frame under
  // test.
  journal.clear();
  f.Frames(1, 0.02f);
  // Within an object, components follow the order they were added, so B comes before B2. Spawned
  // belongs to C and comes last, although it started a frame earlier than A.
  EXPECT_THAT(journal, ElementsAre("A.Start", "B2.Start", "A.FixedUpdate", "B.FixedUpdate",
                                   "B2.FixedUpdate", "Spawned.FixedUpdate", "A.Update", "B.Update",
                                   "B2.Update", "Spawned.Update", "A.LateUpdate", "B.LateUpdate",
                                   "B2.LateUpdate", "Spawned.LateUpdate"))
      << "Spawned started in the first frame, from Spawner's Start";
}

// Moves, turns and scales objects in a chain of three and reads the grandchild's world values
// after each change.
TEST(Transform, WorldValuesFollowEveryChangeUpTheChain) {
  EngineFixture f({R"({"objects": [{"name": "P", "children": [{"name": "C", "position": [1, 0],
                      "children": [{"name": "G", "position": [1, 0]}]}]}]})"});
  f.Start();
  engine::Transform& p = f.scene().Find("P")->transform();
  engine::Transform& c = f.scene().Find("C")->transform();
  engine::Transform& g = f.scene().Find("G")->transform();
  // P is at the origin and C and G each add 1, which makes 2.
  EXPECT_NEAR(g.position().x, 2, 1e-5);
  struct Case {
    const char* what;
    std::function<void()> change;
    float x, y, rotation;
  } cases[] = {
      {"the root moves",
       [&] {
         // The cases build on one another in this order. The root's move carries G from (2, 0) to
         // (2, 5); the quarter turn that follows swings the offset (2, 0) to (0, 2) and gives (0,
         // 7).
         p.SetPosition({0, 5, 0});
       },
       2, 5, 0},
      {"the root turns", [&] { p.SetRotation(90); }, 0, 7, 90},
      {"the middle one scales",
       [&] {
         // C's scale doubles G's offset from it but not C's own offset from P: 1 + 2 = 3, turned
         // upward from y = 5, gives 8.
         c.SetLocalScale({2, 2, 1});
       },
       0, 8, 90},
      {"physics turns the root back",
       [&] {
         // The pose set by physics takes another way in than SetPosition and must reach the
         // children just the same. With the turn gone, the offset of 3 lies along x again.
         p.SetPoseFromPhysics({0, 5}, 0);
       },
       3, 5, 0},
      {"the grandchild leaves", [&] { g.gameObject().SetParent(nullptr); }, 3, 5, 0},
      {"the old parent moves on",
       [&] {
         // G has left the chain with its world pose kept, so the old root's move must not reach
         // it.
         p.SetPosition({9, 9, 0});
       },
       3, 5, 0},
  };
  for (auto& k : cases) {
    // No frame runs between the change and the reads, so world values must be right at once and
    // not only after the next update.
    k.change();
    EXPECT_NEAR(g.position().x, k.x, 1e-4) << k.what;
    EXPECT_NEAR(g.position().y, k.y, 1e-4) << k.what;
    EXPECT_NEAR(g.rotation(), k.rotation, 1e-4) << k.what;
  }
}

TEST(Frame, RemovalTakesEffectAtTheEndOfTheFrameAndTakesChildren) {
  EngineFixture f({R"({"objects": [{"name": "P", "children": [{"name": "C"}]}]})"});
  f.Start();
  engine::GameObject* p = f.scene().Find("P");
  // A Ref notices the removal, while the plain pointer p may only be compared before the object is
  // gone. Holding the child shows that it goes together with its parent.
  engine::Ref<engine::GameObject> child = f.scene().Find("C");
  p->scene().Destroy(*p);
  EXPECT_EQ(f.scene().Find("P"), p) << "still there until the frame ends";
  f.Frames(1);
  EXPECT_EQ(f.scene().Find("P"), nullptr);
  EXPECT_FALSE(child);
  // Reaching through an empty Ref throws instead of touching freed memory.
  EXPECT_THROW((void)child->name(), engine::MissingReference);
}

TEST(Frame, DelayedRemovalWaitsItsTime) {
  EngineFixture f({R"({"objects": [{"name": "P"}]})"});
  f.Start();
  engine::Ref<engine::GameObject> p = f.scene().Find("P");
  f.scene().Destroy(*p, 0.5f);
  // At 60 frames a second, 29 frames are about 0.483 seconds, still short of the delay; the
  // thirtieth completes the half second.
  f.Frames(29);
  EXPECT_TRUE(p);
  f.Frames(1);
  EXPECT_FALSE(p);
}

TEST(Frame, InstantiateNamesClonesAndWakesAtOnce) {
  EngineFixture f(
      {R"({"templates": {"Shot": {"name": "Shot", "components": [{"type": "Recorder", "label": "S"}],
                                              "children": [{"name": "Tip", "position": [1, 0]}]}},
                       "objects": []})"});
  f.Register<Recorder>();
  f.Start();
  journal.clear();
  // Position and angle apply to the root of the template. Turned by 90 degrees, the tip's offset
  // (1, 0) becomes (0, 1), which puts it at (2, 4).
  engine::GameObject& shot = f.scene().Instantiate("Shot", {2, 3, 0}, 90);
  EXPECT_EQ(shot.name(), "Shot(Clone)");
  EXPECT_EQ(f.scene().Find("Shot(Clone)"), &shot);
  EXPECT_EQ(f.scene().FindAny("Shot"), nullptr) << "found by its new name only";
  // Awake and OnEnable have run by the time Instantiate returns, so the caller can use the object
  // right away. Start follows in the next frame, as the third entry.
  EXPECT_THAT(journal, ElementsAre("S.Awake", "S.OnEnable"));
  EXPECT_FLOAT_EQ(shot.transform().position().x, 2);
  engine::Vec3 tip = shot.FindChild("Tip")->transform().position();
  EXPECT_NEAR(tip.x, 2, 1e-5);
  EXPECT_NEAR(tip.y, 4, 1e-5) << "the child turns with its parent";
  f.Frames(1);
  EXPECT_EQ(journal[2], "S.Start");
  // An unknown template name is an error the caller sees, not an empty object.
  EXPECT_THROW(f.scene().Instantiate("Nope", {}, 0), std::invalid_argument);
}

TEST(Frame, SceneStaticsLastAsLongAsTheirScene) {
  EngineFixture f({R"({"objects": [{"name": "A"}]})", R"({"objects": [{"name": "B"}]})"});
  f.Start(0);
  // One static object serves all scenes and engines; the value belongs to the scene passed to Set
  // and Get.
  static engine::SceneStatic<bool> flag;
  engine::Ref<engine::Scene> first = &f.scene();
  flag.Set(f.scene(), true);
  f.Frames(1);
  EXPECT_TRUE(flag.Get(f.scene())) << "kept while its scene runs";
  f.engine().scenes().LoadScene(1);
  // The change of scene takes effect when a frame runs, not inside LoadScene.
  f.Frames(1);
  EXPECT_FALSE(first) << "a Ref to a scene reads empty once it is gone";
  EXPECT_FALSE(flag.Get(f.scene())) << "the next scene starts from the default";
  flag.Set(f.scene(), true);
  EXPECT_TRUE(flag.Get(f.scene()));
  EXPECT_FALSE(flag.Get(f.engine().persistentScene())) << "another scene sees the default";

  // A second engine in the same process keeps a value of its own.
  EngineFixture g({R"({"objects": [{"name": "C"}]})"});
  g.Start(0);
  // Writes the opposite of what f's scene holds, so a value shared between the engines would show
  // in the next check.
  flag.Set(g.scene(), false);
  EXPECT_TRUE(flag.Get(f.scene())) << "the first scene's value stands";
  EXPECT_FALSE(flag.Get(g.scene()));
}

TEST(Frame, PublishedInstancesAreTheLiveOnesOfTheirScene) {
  EngineFixture f({R"({"objects": [{"name": "A", "components": [{"type": "Recorder"}]},
      {"name": "B", "components": [{"type": "Recorder"}, {"type": "Rigidbody2D"}]}]})"});
  f.Register<Recorder>();
  f.Start(0);
  static engine::Instance<engine::Rigidbody2D> body;
  static engine::Instance<Recorder> recorder;
  // The Recorder is set twice, first to A's and then to B's, and the second replaces the first.
  // The list still names it before the body, although the body was set in between.
  recorder.Set(f.scene().Find("A")->GetComponent<Recorder>());
  body.Set(f.scene().Find("B")->GetComponent<engine::Rigidbody2D>());
  recorder.Set(f.scene().Find("B")->GetComponent<Recorder>());
  EXPECT_THAT(f.scene().PublishedInstances(),
              ElementsAre(f.scene().Find("B")->GetComponent<Recorder>(),
                          f.scene().Find("B")->GetComponent<engine::Rigidbody2D>()))
      << "one per type, the last one set";
  EXPECT_EQ(recorder.in(f.scene()), f.scene().Find("B")->GetComponent<Recorder>());
  EXPECT_EQ(recorder.in(f.engine().persistentScene()), nullptr) << "not published there";
  // The body and the current Recorder both sit on B, so removing it empties the list; A's replaced
  // Recorder does not come back.
  f.scene().Destroy(*f.scene().Find("B"));
  f.Frames(1);
  EXPECT_TRUE(f.scene().PublishedInstances().empty()) << "removed objects' instances are gone";
}

// Tasks ------------------------------------------------------------------

class Waiter final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "Waiter";
  std::string_view TypeName() const override { return kTypeName; }
  std::vector<uint64_t> resumedAt;
  engine::Promise<int> promise;
  bool flag = false;
  int got = 0;

  engine::Task WaitSeconds(double s) {
    co_await engine::Wait(s);
    resumedAt.push_back(engine().time().frameCount());
  }
  engine::Task WaitFlag() {
    // The condition reads the component's flag through this, so a change made by the test between
    // frames is seen.
    co_await engine::Until([this] { return flag; });
    resumedAt.push_back(engine().time().frameCount());
  }
  engine::Task WaitFuture() {
    got = co_await promise.GetFuture();
    resumedAt.push_back(engine().time().frameCount());
  }
  engine::Task Nested() {
    // Waiting on another task holds this one until the inner task has finished. The inner tasks do
    // the noting, so a full run leaves two entries.
    co_await WaitSeconds(0.05);
    co_await WaitSeconds(0.05);
  }
  engine::Task Throws() {
    // Waits one frame so that the exception arises while the engine resumes the task, not inside
    // the StartTask call.
    co_await engine::NextFrame();
    throw std::runtime_error("boom");
  }
};

struct TaskCase {
  double seconds;
  uint64_t expectedFrame;  // at 60 fps, started in frame 1
};

TEST(Tasks, WaitsResumeAtFrameGranularity) {
  // Even a wait of 0 ends in the next frame, never the same one. 0.1 seconds is six frames, so a
  // task started in frame 1 resumes in 7, and rounding must not push it to 8. Slightly more,
  // 0.101, needs a seventh frame and gives 8.
  for (TaskCase c : {TaskCase{0, 2}, TaskCase{1.0 / 60, 2}, TaskCase{0.1, 7}, TaskCase{0.101, 8},
                     TaskCase{1, 61}}) {
    EngineFixture f({R"({"objects": [{"name": "W", "components": [{"type": "Waiter"}]}]})"});
    f.Register<Waiter>();
    f.Start();
    f.Frames(1);
    auto* w = f.scene().Find("W")->GetComponent<Waiter>();
    w->StartTask(w->WaitSeconds(c.seconds));
    // Enough for the longest case, which needs 60 frames.
    f.Frames(70);
    ASSERT_EQ(w->resumedAt.size(), 1u) << c.seconds;
    EXPECT_EQ(w->resumedAt[0], c.expectedFrame) << "Wait(" << c.seconds << ")";
  }
}

TEST(Tasks, UntilFuturesAndNestedTasksResumeInALaterFrame) {
  EngineFixture f({R"({"objects": [{"name": "W", "components": [{"type": "Waiter"}]}]})"});
  f.Register<Waiter>();
  f.Start();
  f.Frames(1);
  auto* w = f.scene().Find("W")->GetComponent<Waiter>();
  // Set before the task starts, so the condition holds at the first look.
  w->flag = true;
  w->StartTask(w->WaitFlag());
  EXPECT_TRUE(w->resumedAt.empty()) << "a met condition still waits for the next frame";
  w->StartTask(w->WaitFuture());
  f.Frames(3);
  // Frames 2 to 4 pass with the promise open. The value set after frame 4 wakes the task in frame
  // 5, the second number expected below; the first, 2, is the flag's.
  w->promise.SetValue(42);
  f.Frames(1);
  EXPECT_EQ(w->got, 42);
  EXPECT_EQ(w->resumedAt, (std::vector<uint64_t>{2, 5}));
  w->resumedAt.clear();
  w->StartTask(w->Nested());
  // The two waits of 0.05 seconds take about three frames each, so 20 leave ample room; just the
  // number of entries is checked here.
  f.Frames(20);
  EXPECT_EQ(w->resumedAt.size(), 2u);
}

TEST(Tasks, DieWithTheirObjectAndAFailingTaskIsLogged) {
  EngineFixture f({R"({"objects": [{"name": "W", "components": [{"type": "Waiter"}]}]})"});
  f.Register<Waiter>();
  f.Start();
  auto* w = f.scene().Find("W")->GetComponent<Waiter>();
  w->StartTask(w->WaitSeconds(0.5));
  // Remembered before the failure, because earlier tests may have raised the count; the increase
  // is what matters.
  int errors = engine::log::ErrorCount();
  w->StartTask(w->Throws());
  EXPECT_EQ(f.engine().tasks().size(), 2u);
  // Two frames let the throwing task resume and fail, yet are far too few for the half-second
  // wait, which must still be pending when its object is destroyed.
  f.Frames(2);
  EXPECT_EQ(engine::log::ErrorCount(), errors + 1);
  f.scene().Destroy(w->gameObject());
  f.Frames(1);
  // The failed task is gone and the waiting one went with its object, so the engine holds none.
  EXPECT_EQ(f.engine().tasks().size(), 0u);
}

}  // namespace

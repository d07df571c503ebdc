// The engine's cost per frame beside bare Box2D stepping the same bodies, and
// the cost of many waiting tasks. Prints Google Benchmark's table, then the
// ratios (the machine is noisy; only same-run ratios mean anything).

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/scene_manager.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

// Shared by the scene file, the bare Box2D world and the printed ratio, so both sides step the
// same number of bodies.
constexpr int kBodies = 40;

// One component per body, doing what a game component does each step.
class Thruster final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "Thruster";
  std::string_view TypeName() const override { return kTypeName; }
  void Awake() override { rb_ = gameObject().GetComponent<engine::Rigidbody2D>(); }
  // Pushes along the body's own right axis with a drag against its velocity: at angle 0 and
  // velocity (1, 0) the force is (1.5, 0). Bodies past x = 9.5 return to the left edge.
  // BM_BareBox2D repeats this arithmetic, so the two must change together.
  void FixedUpdate() override {
    engine::Vec2 v = rb_->velocity();
    rb_->AddForce(transform().right() * 2.0f - v * 0.5f);
    if (transform().position().x > 9.5f)
      transform().SetPosition({-9.5f, transform().position().y, 0});
  }
  void Update() override { timer_ += deltaTime(); }

 private:
  engine::Rigidbody2D* rb_ = nullptr;
  float timer_ = 0;
};

// Its task waits so long that it stays pending throughout the benchmark, which leaves only the
// cost of keeping waiting tasks.
class Sleeper final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "Sleeper";
  std::string_view TypeName() const override { return kTypeName; }
  engine::Task Sleep() { co_await engine::Wait(1e9); }
};

// Writes a small project into a temporary directory on the first call and returns the same path
// afterwards. The process id in the name keeps parallel runs apart.
std::string Assets() {
  static std::string dir = [] {
    auto d =
        std::filesystem::temp_directory_path() / ("skyduel-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d / "scenes");
    std::filesystem::create_directories(d / "input");
    std::filesystem::create_directories(d / "text");
    std::ofstream(d / "project.json")
        << R"({"scenes": ["scenes/bodies.json", "scenes/empty.json"], "layers": ["Default"]})";
    std::ofstream(d / "input/bindings.json") << "{}";
    std::ofstream(d / "scenes/empty.json")
        << R"({"objects": [{"name": "S", "components": [{"type": "Sleeper"}]}]})";
    std::string objects =
        R"({"name": "Ground", "position": [0, -5], "components": [{"type": "BoxCollider2D", "size": [40, 1]}]})";
    // Places the bodies in rows of ten. Body 23 lands at x = -9 + 3 * 2 = -3 and y = -3 + 2 * 1.5
    // = 0, as in the bare world.
    for (int i = 0; i < kBodies; ++i)
      objects +=
          ",{\"name\": \"B" + std::to_string(i) + "\", \"position\": [" +
          std::to_string(-9 + (i % 10) * 2) + ", " + std::to_string(-3 + (i / 10) * 1.5) +
          R"(], "components": [{"type": "Rigidbody2D", "linearDrag": 0.1}, {"type": "BoxCollider2D", "size": [0.8, 0.4]}, {"type": "Thruster"}]})";
    std::ofstream(d / "scenes/bodies.json") << R"({"objects": [)" + objects + "]}";
    return d.string();
  }();
  return dir;
}

// Starts a headless engine on a scene given by its position in project.json: 0 for the bodies, 1
// for the lone Sleeper. The component types are registered before Start because the scene files
// refer to them by name. Any failure aborts, as there would be nothing to measure.
std::unique_ptr<engine::Engine> MakeEngine(int scene) {
  engine::EngineOptions o;
  o.headless = true;
  o.assetsDir = Assets();
  auto e = std::make_unique<engine::Engine>(o);
  std::string error;
  if (!e->Init(error)) std::abort();
  e->registry().Register<Thruster>();
  e->registry().Register<Sleeper>();
  if (!e->scenes().Start(scene, error)) std::abort();
  return e;
}

// The same world straight on Box2D, with the same per-body work done inline.
void BM_BareBox2D(benchmark::State& state) {
  b2World world({0, -9.81f});
  b2BodyDef gd;
  gd.position = {0, -5};
  b2PolygonShape ground;
  // SetAsBox takes half sizes, so this matches the scene's 40 by 1 ground.
  ground.SetAsBox(20, 0.5f);
  world.CreateBody(&gd)->CreateFixture(&ground, 0);
  std::vector<b2Body*> bodies;
  for (int i = 0; i < kBodies; ++i) {
    b2BodyDef d;
    d.type = b2_dynamicBody;
    // Resting bodies would otherwise drop out of the simulation and make the step cheaper.
    d.allowSleep = false;
    d.linearDamping = 0.1f;
    d.position = {-9.0f + (i % 10) * 2, -3.0f + (i / 10) * 1.5f};
    b2PolygonShape box;
    box.SetAsBox(0.4f, 0.2f);
    b2Body* b = world.CreateBody(&d);
    b->CreateFixture(&box, 1);
    bodies.push_back(b);
  }
  for (auto _ : state) {
    for (b2Body* b : bodies) {
      b2Vec2 v = b->GetLinearVelocity();
      float a = b->GetAngle();
      b->ApplyForceToCenter({2 * std::cos(a) - v.x * 0.5f, 2 * std::sin(a) - v.y * 0.5f}, true);
      if (b->GetPosition().x > 9.5f) b->SetTransform({-9.5f, b->GetPosition().y}, a);
    }
    world.Step(0.02f, 8, 3);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BareBox2D);

void BM_EngineFrame(benchmark::State& state) {
  auto e = MakeEngine(0);
  for (auto _ : state) e->RunFrame(0.02f, false);  // one fixed step a frame
}
BENCHMARK(BM_EngineFrame);

void BM_WaitingTasks(benchmark::State& state) {
  auto e = MakeEngine(1);
  auto* sleeper = e->activeScene().Find("S")->GetComponent<Sleeper>();
  // Tasks are started before the timed loop, so creating them is not measured.
  for (int i = 0; i < state.range(0); ++i) sleeper->StartTask(sleeper->Sleep());
  for (auto _ : state) e->RunFrame(1.0f / 60, false);
}
// The run without tasks is the baseline that RatioReporter subtracts from the run with 10,000.
BENCHMARK(BM_WaitingTasks)->Arg(0)->Arg(10000);

// Passes results on to the normal console table while remembering each time by name, then prints
// the comparisons once all runs are over.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (auto& r : runs) ns_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // These keys must equal the registered benchmark names, including the argument after the
    // slash.
    double bare = ns_["BM_BareBox2D"], eng = ns_["BM_EngineFrame"];
    double idle = ns_["BM_WaitingTasks/0"], busy = ns_["BM_WaitingTasks/10000"];
    std::printf("\nengine frame / bare Box2D step (%d bodies): %.2f  (target < 2)\n", kBodies,
                eng / bare);
    // Times are in nanoseconds, the library's default unit. With 150,000 busy and 50,000 idle, the
    // difference is 100 us per frame, or 10 ns for each of the 10,000 tasks.
    std::printf("10,000 waiting tasks cost %.1f us per frame (%.1f ns per task)\n",
                (busy - idle) / 1e3, (busy - idle) / 1e4);
  }

 private:
  std::map<std::string, double> ns_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Comes after the runs because the engines load their scenes from this directory.
  std::filesystem::remove_all(Assets());
  return 0;
}

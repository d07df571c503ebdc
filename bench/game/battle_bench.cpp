// The offline battle as a player gets it: whole headless bot matches
// (simulated seconds per wall-clock second on one core) beside bare Box2D
// stepping a world of the same bodies, the same matches with the pilot's
// scarf worn beside them without it, and the rendered frame time of the
// battle and of the bird patrol in a real window beside SDL alone clearing
// and filling a window of the same size. Run the window part under a
// display (xvfb-run -s "-screen 0 1280x720x24").
//
//   bench_game [--matches N] [--repeats N] [--render-seconds S] [--no-render] [--assets DIR]

#include "bench/support/game_engine.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics_world.h"
#include "engine/render/renderer.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/scene_manager.h"
#include "game/components.h"
#include "game/offline/bullet.h"
#include "game/offline/game_master.h"
#include "game/offline/offline_player.h"
#include "game/shell/autopilot.h"

#include <SDL.h>
#include <box2d/box2d.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBattleScene = 3;
constexpr int kBirdPatrolScene = 5;
constexpr double kLongestMatch = 3600;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

std::string assetsDir = SKYDUEL_ASSET_DIR;

std::unique_ptr<engine::Engine> MakeEngine(bool headless, uint64_t seed, const std::string& prefs) {
  return bench::MakeGameEngine(assetsDir, headless, seed, prefs);
}

void StartScene(engine::Engine& e, int scene) {
  std::string error;
  if (!e.scenes().Start(scene, error)) {
    std::fprintf(stderr, "scene %d: %s\n", scene, error.c_str());
    std::exit(1);
  }
}

// What the reference must reproduce: the match's bodies as they stand when
// the fight starts, and the ray casts of its bullets frame by frame.
struct WorldShape {
  struct Fixture {
    std::unique_ptr<b2Shape> shape;
    b2FixtureDef def;
  };
  struct Body {
    b2BodyDef def;
    std::vector<Fixture> fixtures;
  };
  b2Vec2 gravity;
  std::vector<Body> bodies;
};

struct Match {
  double simulated = 0, wall = 0;
  int fixedSteps = 0, bodies = 0;
  std::vector<int> bulletsPerFrame;  // bullets flying in each frame
  WorldShape shape;
};

// Each bullet asks the world once a frame what lies ahead on its masks
// (player, pilot, canopy, enemy, solid ground): a point query, then a ray.

std::unique_ptr<b2Shape> CopyShape(const b2Shape& s) {
  switch (s.GetType()) {
    case b2Shape::e_circle:
      return std::make_unique<b2CircleShape>(static_cast<const b2CircleShape&>(s));
    case b2Shape::e_edge:
      return std::make_unique<b2EdgeShape>(static_cast<const b2EdgeShape&>(s));
    case b2Shape::e_polygon:
      return std::make_unique<b2PolygonShape>(static_cast<const b2PolygonShape&>(s));
    case b2Shape::e_chain:
    case b2Shape::e_typeCount:
      break;
  }
  return std::make_unique<b2ChainShape>(static_cast<const b2ChainShape&>(s));
}

// The engine filters contacts by the layers of the colliders' objects; the
// copy says the same with category and mask bits.
WorldShape CopyWorld(engine::Engine& e) {
  WorldShape w;
  engine::PhysicsWorld& physics = e.physics();
  w.gravity = physics.world().GetGravity();
  for (b2Body* b = physics.world().GetBodyList(); b; b = b->GetNext()) {
    WorldShape::Body body;
    body.def.type = b->GetType();
    body.def.position = b->GetPosition();
    body.def.angle = b->GetAngle();
    body.def.linearVelocity = b->GetLinearVelocity();
    body.def.angularVelocity = b->GetAngularVelocity();
    body.def.linearDamping = b->GetLinearDamping();
    body.def.angularDamping = b->GetAngularDamping();
    body.def.gravityScale = b->GetGravityScale();
    body.def.fixedRotation = b->IsFixedRotation();
    body.def.allowSleep = false;
    body.def.enabled = b->IsEnabled();
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
      WorldShape::Fixture fx{CopyShape(*f->GetShape()), {}};
      fx.def.density = f->GetDensity();
      fx.def.friction = f->GetFriction();
      fx.def.restitution = f->GetRestitution();
      fx.def.isSensor = f->IsSensor();
      if (auto* c = reinterpret_cast<engine::Collider2D*>(f->GetUserData().pointer)) {
        int layer = c->gameObject().layer();
        fx.def.filter.categoryBits = static_cast<uint16>(1u << (layer % 16));
        uint16 mask = 0;
        for (int other = 0; other < 16; ++other)
          if (physics.LayersCollide(layer, other)) mask |= static_cast<uint16>(1u << other);
        fx.def.filter.maskBits = mask;
      }
      body.fixtures.push_back(std::move(fx));
    }
    w.bodies.push_back(std::move(body));
  }
  return w;
}

Match PlayMatch(uint64_t seed, const std::string& prefs, bool countBullets, bool scarf = false) {
  auto e = MakeEngine(true, seed, prefs);
  StartScene(*e, kBattleScene);
  if (game::OfflinePlayer* plane = game::OfflinePlayer::Instance.get(); plane && scarf)
    plane->skins.WearScarf(true, std::nullopt);
  auto bot = game::MakeAutopilot(*e);
  e->onInput = [&] { bot(); };
  Match m;
  for (b2Body* b = e->physics().world().GetBodyList(); b; b = b->GetNext()) ++m.bodies;
  if (countBullets) m.shape = CopyWorld(*e);
  auto start = Clock::now();
  for (;;) {
    e->RunFrame(1.0f / static_cast<float>(e->targetFrameRate()), false);
    if (countBullets) {
      int bullets = 0;
      for (auto& o : e->activeScene().objects())
        if (o->activeInHierarchy() && o->GetComponent<game::Bullet>()) ++bullets;
      m.bulletsPerFrame.push_back(bullets);
    }
    game::GameMaster* gm = game::GameMaster::Instance.get();
    if ((gm && gm->endMatch) || e->time().time() >= kLongestMatch) break;
  }
  m.wall = Seconds(Clock::now() - start);
  m.simulated = e->time().time();
  m.fixedSteps = static_cast<int>(m.simulated / 0.02);
  return m;
}

// The reference: Box2D alone holding the match's bodies (so the same
// contacts) for as many fixed steps, with the bullets' queries of each
// frame, cast from spots spread over the arena.
double BareBox2D(const Match& m) {
  b2World world(m.shape.gravity);
  for (const auto& body : m.shape.bodies) {
    b2Body* b = world.CreateBody(&body.def);
    for (const auto& f : body.fixtures) {
      b2FixtureDef def = f.def;
      def.shape = f.shape.get();
      b->CreateFixture(&def);
    }
  }
  struct Closest final : b2RayCastCallback, b2QueryCallback {
    b2Vec2 point;
    float ReportFixture(b2Fixture*, const b2Vec2&, const b2Vec2&, float fraction) override {
      return fraction;
    }
    bool ReportFixture(b2Fixture* f) override { return !f->TestPoint(point); }
  } query;
  size_t frames = m.bulletsPerFrame.size();
  double stepsPerFrame =
      frames ? static_cast<double>(m.fixedSteps) / static_cast<double>(frames) : 0;
  double due = 0;
  uint32_t spot = 1;
  auto start = Clock::now();
  for (size_t frame = 0; frame < frames; ++frame) {
    for (due += stepsPerFrame; due >= 1; --due) world.Step(0.02f, 8, 3);
    for (int i = 0; i < m.bulletsPerFrame[frame]; ++i) {
      spot = spot * 1664525u + 1013904223u;
      b2Vec2 p{-9.5f + 19.0f * static_cast<float>(spot >> 16) / 65536.0f,
               -4.5f + 9.0f * static_cast<float>(spot & 0xFFFF) / 65536.0f};
      query.point = p;
      world.QueryAABB(&query, {{p.x - 1e-4f, p.y - 1e-4f}, {p.x + 1e-4f, p.y + 1e-4f}});
      world.RayCast(&query, p, {p.x, p.y + 0.3f});
    }
  }
  return Seconds(Clock::now() - start);
}

// Wall-clock time on a shared machine only ever grows from what the work
// costs, so each timed run is repeated and the fastest kept.
template <class F>
auto Fastest(int repeats, F&& run) {
  auto best = run();
  for (int i = 1; i < repeats; ++i) {
    auto next = run();
    if (next.wall < best.wall) best = std::move(next);
  }
  return best;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

struct FrameTimes {
  double p50 = 0, p99 = 0, worst = 0;
  size_t frames = 0;
};

// Frames of one scene in a real window, the bot flying, each frame's wall
// time from input to present. The frame time handed to the engine is the
// scene's own target, so every run simulates the same match.
FrameTimes RenderFrames(int scene, double seconds, const std::string& prefs) {
  auto e = MakeEngine(false, 1, prefs);
  std::string error;
  if (!e->renderer().Open(error)) {
    std::fprintf(stderr, "window: %s\n", error.c_str());
    std::exit(1);
  }
  StartScene(*e, scene);
  auto bot = game::MakeAutopilot(*e);
  e->onInput = [&] { bot(); };
  std::vector<double> times;
  // The first second loads and rasterises the sprites; it is not counted.
  while (e->time().time() < seconds + 1) {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
    }
    auto start = Clock::now();
    e->RunFrame(1.0f / static_cast<float>(e->targetFrameRate()), true);
    if (e->time().time() > 1) times.push_back(Seconds(Clock::now() - start) * 1000);
  }
  return {Percentile(times, 0.5), Percentile(times, 0.99), Percentile(times, 1), times.size()};
}

// The reference: SDL alone in a window of the same size, clearing it and
// filling one screen-sized rectangle per frame.
FrameTimes BareSdlFrames(size_t frames) {
  SDL_Window* w =
      SDL_CreateWindow("reference", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720, 0);
  SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED) : nullptr;
  if (w && !r) r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
  if (!r) {
    std::fprintf(stderr, "reference window: %s\n", SDL_GetError());
    std::exit(1);
  }
  std::vector<double> times;
  SDL_Rect all{0, 0, 1280, 720};
  for (size_t i = 0; i < frames; ++i) {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
    }
    auto start = Clock::now();
    SDL_SetRenderDrawColor(r, 120, 180, 230, 255);
    SDL_RenderClear(r);
    SDL_SetRenderDrawColor(r, 90, 160, 80, 255);
    SDL_RenderFillRect(r, &all);
    SDL_RenderPresent(r);
    times.push_back(Seconds(Clock::now() - start) * 1000);
  }
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(w);
  return {Percentile(times, 0.5), Percentile(times, 0.99), Percentile(times, 1), times.size()};
}

}  // namespace

int main(int argc, char** argv) {
  int matches = 5;
  int repeats = 5;
  double renderSeconds = 20;
  bool render = true;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--matches" && i + 1 < argc)
      matches = std::atoi(argv[++i]);
    else if (a == "--render-seconds" && i + 1 < argc)
      renderSeconds = std::atof(argv[++i]);
    else if (a == "--repeats" && i + 1 < argc)
      repeats = std::max(1, std::atoi(argv[++i]));
    else if (a == "--no-render")
      render = false;
    else if (a == "--assets" && i + 1 < argc)
      assetsDir = argv[++i];
  }
  // The matches run on one core, as a phone's main loop gets. The window
  // part gets every core back: a software GL driver rasterises on threads.
  cpu_set_t all, one;
  sched_getaffinity(0, sizeof all, &all);
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);

  std::string prefs = (std::filesystem::temp_directory_path() /
                       ("skyduel-bench-game-" + std::to_string(::getpid())))
                          .string();
  std::filesystem::create_directories(prefs);

  std::printf("Headless bot matches (scene 3, one core)\n");
  std::printf("%6s %10s %9s %12s %12s %8s\n", "seed", "simulated", "wall", "sim s/s", "bare Box2D",
              "ratio");
  double totalSim = 0, totalWall = 0, totalBare = 0;
  for (int seed = 1; seed <= matches; ++seed) {
    // The first run counts what the reference needs; the second, the same
    // match again, is the one timed.
    Match counted = PlayMatch(static_cast<uint64_t>(seed), prefs, true);
    Match m =
        Fastest(repeats, [&] { return PlayMatch(static_cast<uint64_t>(seed), prefs, false); });
    struct Timed {
      double wall;
    };
    double bare = Fastest(repeats, [&] { return Timed{BareBox2D(counted)}; }).wall;
    totalSim += m.simulated;
    totalWall += m.wall;
    totalBare += bare;
    std::printf("%6d %9.1fs %8.3fs %12.0f %12.0f %8.1f\n", seed, m.simulated, m.wall,
                m.simulated / m.wall, m.simulated / bare, bare > 0 ? m.wall / bare : 0);
  }
  std::printf("all    %9.1fs %8.3fs %12.0f %12.0f %8.1f   (aim: 3,000 sim s/s)\n", totalSim,
              totalWall, totalSim / totalWall, totalSim / totalBare, totalWall / totalBare);

  // The scarf's rope: 50 constraint passes over 35 points every fixed step.
  std::printf("\nThe same matches with the pilot's scarf worn\n");
  std::printf("%6s %12s %12s %14s %14s\n", "seed", "sim s/s", "without", "us/step match",
              "us/step scarf");
  double plainWall = 0, wornWall = 0;
  int steps = 0;
  for (int seed = 1; seed <= matches; ++seed) {
    Match plain =
        Fastest(repeats, [&] { return PlayMatch(static_cast<uint64_t>(seed), prefs, false); });
    Match worn = Fastest(
        repeats, [&] { return PlayMatch(static_cast<uint64_t>(seed), prefs, false, true); });
    plainWall += plain.wall;
    wornWall += worn.wall;
    steps += plain.fixedSteps;
    std::printf("%6d %12.0f %12.0f %14.2f %14.2f\n", seed, worn.simulated / worn.wall,
                plain.simulated / plain.wall, plain.wall / plain.fixedSteps * 1e6,
                (worn.wall - plain.wall) / plain.fixedSteps * 1e6);
  }
  std::printf("all    %40.2f %14.2f   (a fixed step is 20,000 us)\n", plainWall / steps * 1e6,
              (wornWall - plainWall) / steps * 1e6);

  sched_setaffinity(0, sizeof all, &all);
  if (render) {
    // The game presents in step with the display; here a frame is timed
    // from input to present without the wait for the display's refresh.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      std::fprintf(stderr, "no display (%s): run under xvfb-run or pass --no-render\n",
                   SDL_GetError());
      return 1;
    }
    FrameTimes battle = RenderFrames(kBattleScene, renderSeconds, prefs);
    FrameTimes birds = RenderFrames(kBirdPatrolScene, renderSeconds, prefs);
    FrameTimes empty = BareSdlFrames(battle.frames);
    std::printf("\nRendered frames at 1280x720 (%zu battle frames)\n", battle.frames);
    std::printf("%-22s %8s %8s %8s\n", "", "p50 ms", "p99 ms", "max ms");
    std::printf("%-22s %8.2f %8.2f %8.2f\n", "bare SDL (reference)", empty.p50, empty.p99,
                empty.worst);
    std::printf("%-22s %8.2f %8.2f %8.2f   (target: p99 under 6.94 ms, 144 fps)\n",
                "offline battle", battle.p50, battle.p99, battle.worst);
    std::printf("%-22s %8.2f %8.2f %8.2f\n", "bird patrol", birds.p50, birds.p99, birds.worst);
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    std::printf("battle / reference: p50 %.1f (target 1.5), p99 %.1f\n",
                ratio(battle.p50, empty.p50), ratio(battle.p99, empty.p99));
    std::printf("bird patrol / reference: p50 %.1f, p99 %.1f\n", ratio(birds.p50, empty.p50),
                ratio(birds.p99, empty.p99));
    SDL_Quit();
  }
  std::filesystem::remove_all(prefs);
  return 0;
}

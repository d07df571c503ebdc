#include "app/skyduel/run.h"

#include "app/skyduel/asset_dirs.h"

#include "app/log_output/log_output.h"
#include "app/skyduel/service_host.h"
#include "app/skyduel/window_events.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/device/locale.h"
#include "engine/physics/physics_world.h"
#include "engine/render/renderer.h"
#include "engine/scene/project.h"
#include "engine/scene/report.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/string_table.h"
#include "engine/scene/trace.h"
#include "engine/ui/input_script.h"
#include "game/components.h"
#include "game/replay/replays.h"
#include "game/shell/autopilot.h"
#include "game/text/language_key.h"

#include <SDL.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <random>
#include <thread>

namespace app {
namespace {

// A match that never ends still stops here.
constexpr double kLongestMatchSeconds = 3600;
constexpr double kDefaultHeadlessSeconds = 10;

// Report sources are scene controllers, which publish themselves as
// `Instance`; looking only there keeps the per-frame end check cheap.
std::vector<const engine::ReportSource*> ReportSources(engine::Engine& engine) {
  std::vector<const engine::ReportSource*> out;
  for (engine::Component* c : engine.activeScene().PublishedInstances())
    if (auto* r = dynamic_cast<const engine::ReportSource*>(c)) out.push_back(r);
  return out;
}

bool MatchEnded(engine::Engine& engine) {
  for (auto* r : ReportSources(engine))
    if (r->matchEnded()) return true;
  return false;
}

// A window the player can see: SDL falls back to drivers that draw nowhere
// when no display answers, and a game in such a window runs unseen.
bool InitVideo(std::string& why) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
    why = SDL_GetError();
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  std::string name = driver ? driver : "";
  if (name.empty() || name == "offscreen" || name == "dummy") {
    why = name.empty() ? "no video driver" : "only SDL's \"" + name + "\" video driver";
    SDL_Quit();
    return false;
  }
  return true;
}

// A run without --seed still replays: its report and log name the seed,
// which keeps to 53 bits so that every JSON reader holds it exactly.
uint64_t DrawSeed() {
  std::random_device entropy;
  return ((static_cast<uint64_t>(entropy()) << 32) ^ entropy()) & ((uint64_t{1} << 53) - 1);
}

void PrintReport(engine::Engine& engine, uint64_t seed) {
  nlohmann::json report = {{"scene", engine.scenes().activeIndex()},
                           {"frames", engine.time().frameCount()},
                           {"seconds", engine.time().time()},
                           {"seed", seed},
                           {"stateHash", fmt::format("{:016x}", engine.physics().StateHash())}};
  for (auto* r : ReportSources(engine)) r->AddReport(report);
  // The engine's own and those logged on threads no engine runs on
  // (service clients, services started inside the game).
  report["errors"] = engine.log().errorCount() + engine::Log::Process().errorCount();
  std::cout << report.dump() << std::endl;
}

// What the player reads when a replay will not play.
std::string Refusal(const skyduel::Error& e) {
  if (e.kind == "other-build" || e.kind == "other-data")
    return "it was recorded by another version of the game (" + e.message + ")";
  if (e.kind == "unreadable") return "it cannot be read (" + e.message + ")";
  if (e.kind == "diverged") return "it no longer plays as it was played (" + e.message + ")";
  return "the file is damaged (" + e.message + ")";
}

// The window loop's frame times are whole microseconds, which a replay keeps
// exactly in a few bytes.
float WindowFrameSeconds(std::chrono::steady_clock::duration wall) {
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(wall).count();
  return game::replay::FrameSeconds(std::clamp<int64_t>(micros, 100, 100'000));
}

}  // namespace

int Run(const Options& o) {
  skyduel::log_output::Configure("skyduel", o.logFormat);
  engine::log::Level level;
  if (engine::log::ParseLevel(o.logLevel, level)) engine::log::SetLevel(level);

  if (!o.headless) {
    std::string why;
    if (!InitVideo(why)) {
      std::cerr << "skyduel: no display (" << why << "): run with --headless" << std::endl;
      return 1;
    }
    SDL_StartTextInput();
  }

  const uint64_t seed = o.seed ? *o.seed : DrawSeed();
  engine::EngineOptions eo;
  eo.headless = o.headless;
  eo.seed = seed;
  eo.assetsDir = o.assetsDir;
  eo.generatedAssetsDir = FindAssetDirs().generated;
  eo.prefsDir = o.prefsDir;
  eo.locale = o.locale;
  eo.windowWidth = o.width;
  eo.windowHeight = o.height;
  engine::Engine engine(eo);
  std::string error;
  if (!engine.Init(error)) {
    engine::log::Error("{}", error);
    return 1;
  }
  if (o.scene >= static_cast<int>(engine.project().scenes().size())) {
    std::cerr << "skyduel: --scene " << o.scene << ": the build has scenes 0 to "
              << engine.project().scenes().size() - 1 << std::endl;
    return 2;
  }
  game::RegisterGameComponents(engine.registry());
  engine.strings().SetLanguage(game::text::LanguageKey(engine.locale().Selected()));

  engine::Trace trace;
  if (!o.trace.empty() && !trace.Parse(engine, o.trace, error)) {
    engine::log::Error("{}", error);
    return 2;
  }
  engine::InputScript script;
  if (!o.inputFile.empty() && !script.Load(o.inputFile, error)) {
    engine::log::Error("{}", error);
    return 2;
  }
  if (!o.headless && !engine.renderer().Open(error)) {
    std::cerr << error << ": run with --headless" << std::endl;
    return 1;
  }
  const bool replaying = !o.replayFile.empty();
  // A replay needs no services: it plays what the match took from them.
  ServiceHost services(engine, {.cloudUrl = o.cloud,
                                .relay = o.relay,
                                .dataDir = o.dataDir,
                                .appVersion = SKYDUEL_VERSION,
                                .logLevel = o.logLevel,
                                .startupRoute = o.scene < 0});
  // Gone before the services unload the scenes.
  game::replay::Replays replays(engine, {.folder = o.dataDir + "/replays",
                                         .build = SKYDUEL_VERSION,
                                         .assetsDir = o.assetsDir,
                                         .seed = seed});
  if (!replaying && !services.Start(error)) {
    engine::log::Error("{}", error);
    return 2;
  }
  if (!o.user.empty() && !services.SignIn(o.user, error)) {
    engine::log::Error("{}", error);
    return 1;
  }
  if (replaying) {
    replays.Watch(o.replayFile);
    if (!replays.BeginRequested()) {
      std::cerr << "skyduel: replay " << o.replayFile << " refused: " << Refusal(*replays.refusal())
                << std::endl;
      return 1;
    }
    engine::log::Info("replay {} of scene {}", o.replayFile, replays.playback()->header().scene);
  } else {
    engine::log::Info("random seed {}", seed);
    if (!engine.scenes().Start(o.scene >= 0 ? o.scene : 0, error)) {
      engine::log::Error("{}", error);
      return 1;
    }
  }

  std::function<void()> bot =
      o.bot.empty() ? nullptr
                    : game::MakeAutopilot(engine, o.bot == "online" ? game::BotFight::kOnline
                                                                    : game::BotFight::kOffline);
  engine.onInput = [&] {
    if (game::replay::Playback* playback = replays.playback()) return playback->ApplyInput();
    script.Apply(engine, engine.time().time());
    if (bot) bot();
  };
  engine.onAfterFrame = [&] {
    replays.FrameEnded();
    if (!trace.empty()) trace.WriteFrame(engine, std::cout);
  };

  std::vector<Screenshot> shots = o.screenshots;
  std::stable_sort(shots.begin(), shots.end(), [](auto& a, auto& b) { return a.at < b.at; });
  size_t nextShot = 0;

  std::optional<double> seconds = o.seconds;
  // A replay ends by itself.
  if (o.headless && !seconds && !o.frames && !o.untilMatchEnd && !replaying)
    seconds = kDefaultHeadlessSeconds;
  if (o.untilMatchEnd && !seconds) seconds = kLongestMatchSeconds;

  WindowEvents events;
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  int exitCode = 0;
  uint64_t replaySeed = replaying ? replays.playback()->header().seed : seed;
  while (!engine.quitRequested()) {
    // A replay asked for in the last frame starts between frames.
    if (replays.BeginRequested()) replaySeed = replays.playback()->header().seed;
    game::replay::Playback* playback = replays.playback();
    if (!o.headless) events.Poll(engine, playback ? replays.viewerInput() : engine.input());
    float dt;
    bool realTime = !o.headless || services.NetworkInUse();
    if (o.headless) {
      dt = 1.0f / static_cast<float>(engine.targetFrameRate());
      last = Clock::now();
    } else {
      auto now = Clock::now();
      dt = WindowFrameSeconds(now - last);
      last = now;
    }
    bool shotDue =
        nextShot < shots.size() && engine.time().time() + dt + 1e-9 >= shots[nextShot].at;
    if (!playback) {
      engine.RunFrame(dt, !o.headless || shotDue);
    } else if (!o.headless) {
      replays.Advance(dt, true);
    } else if (!replays.StepHeadless(shotDue)) {
      // Headless, a replay plays to its end and the run stops there.
      if (const auto& failure = playback->failure()) {
        std::cerr << "skyduel: replay " << o.replayFile << " stopped at frame " << playback->frame()
                  << ": " << Refusal(*failure) << std::endl;
        exitCode = 1;
      }
      break;
    }
    while (nextShot < shots.size() && engine.time().time() + 1e-9 >= shots[nextShot].at) {
      if (!engine.renderer().SavePng(shots[nextShot].file, error)) {
        engine::log::Error("screenshot {}: {}", shots[nextShot].file, error);
      } else {
        engine::log::Info("screenshot {} at {:.2f} s", shots[nextShot].file, engine.time().time());
      }
      ++nextShot;
    }
    if (!engine.scenes().failure().empty()) {
      engine::log::Error("{}", engine.scenes().failure());
      exitCode = 1;
      break;
    }
    if (o.frames && static_cast<int64_t>(engine.time().frameCount()) >= *o.frames) break;
    if (seconds && engine.time().time() + 1e-9 >= *seconds) break;
    if (o.untilMatchEnd && MatchEnded(engine)) break;
    if (realTime) {
      // Pace to the frame rate the scene asks for by sleeping, never by
      // spinning; a window presented in step with the display has mostly
      // waited already.
      auto frameEnd = last + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(1.0 / engine.targetFrameRate()));
      std::this_thread::sleep_until(frameEnd);
    }
  }
  replays.RunEnds();
  engine.NotifyQuit();
  if (o.report == "json") PrintReport(engine, replays.playing() ? replaySeed : seed);
  return exitCode;
}

}  // namespace app

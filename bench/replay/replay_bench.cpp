// The computer's levels and the replays, measured.
//
// 1. The autopilot's share of wins against each level of the computer over
//    seeds 1..N (default 50), whole headless matches in this process; the
//    reference is Pilot, the computer as it always was, in the same run.
// 2. A replay played back: the live match as recorded (simulated seconds
//    per wall-clock second, headless, the recorder listening), the same
//    match replayed headless as fast as it goes, and replayed at 4x the way
//    a window plays it (one picture drawn offscreen for every 1/60 s of wall
//    time, four times that of the match run between pictures). The 4x
//    figure must stay above 4 to keep up; the live match is its reference.
//    Pinned to one core.
//
//   bench_replay [--seeds N] [--replays N] [--assets DIR]

#include "bench/support/game_engine.h"
#include "engine/core/engine.h"
#include "engine/device/prefs.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/scene_manager.h"
#include "game/components.h"
#include "game/offline/game_master.h"
#include "game/replay/replays.h"
#include "game/shell/autopilot.h"
#include "game/shell/difficulty.h"
#include "game/shell/prefs_keys.h"

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBattleScene = 3;
constexpr double kLongestMatch = 3600;
constexpr float kDisplayFrame = 1.0f / 60;

std::string assetsDir = SKYDUEL_ASSET_DIR;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

std::string TempDir(const std::string& tag) {
  auto dir = std::filesystem::temp_directory_path() /
             ("skyduel-bench-" + tag + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

std::unique_ptr<engine::Engine> MakeEngine(uint64_t seed, const std::string& prefs) {
  return bench::MakeGameEngine(assetsDir, true, seed, prefs);
}

bool MatchOver(engine::Engine& e) {
  game::GameMaster* gm = game::GameMaster::Instance.get();
  return (gm && gm->matchEnded()) || e.time().time() >= kLongestMatch;
}

game::replay::Replays::Options ReplayOptions(const std::string& folder, uint64_t seed) {
  return {.folder = folder, .build = "bench", .assetsDir = assetsDir, .seed = seed};
}

// One bot match against `level`; true when the autopilot won. With
// `replays`, the match is recorded as the game records it.
bool PlayMatch(uint64_t seed, game::Difficulty level, const std::string& prefs,
               const std::string* replays = nullptr, double* wall = nullptr,
               double* simulated = nullptr) {
  auto e = MakeEngine(seed, prefs);
  game::SetDifficulty(e->prefs(), level);
  std::unique_ptr<game::replay::Replays> hub;
  if (replays) {
    hub = std::make_unique<game::replay::Replays>(*e, ReplayOptions(*replays, seed));
    e->onAfterFrame = [&] { hub->FrameEnded(); };
  }
  std::string error;
  if (!e->scenes().Start(kBattleScene, error)) {
    std::fprintf(stderr, "scene: %s\n", error.c_str());
    std::exit(1);
  }
  auto bot = game::MakeAutopilot(*e);
  e->onInput = [&] { bot(); };
  auto start = Clock::now();
  while (!MatchOver(*e)) e->RunFrame(1.0f / static_cast<float>(e->targetFrameRate()), false);
  if (wall) *wall = Seconds(Clock::now() - start);
  if (simulated) *simulated = e->time().time();
  if (hub) hub->RunEnds();
  game::GameMaster* gm = game::GameMaster::Instance.get();
  return gm && gm->leftScore >= game::GameMaster::kWinningScore;
}

void WinRates(int seeds, const std::string& prefs) {
  std::printf("1. The autopilot against each level, seeds 1..%d\n", seeds);
  const char* aims[] = {"90 %", "60 %", "35 %", "15 %"};
  int pilotWins = 0;
  for (size_t i = 0; i < std::size(game::kDifficulties); ++i) {
    game::Difficulty level = game::kDifficulties[i];
    int wins = 0;
    for (int seed = 1; seed <= seeds; ++seed) wins += PlayMatch(seed, level, prefs) ? 1 : 0;
    if (level == game::Difficulty::Pilot) pilotWins = wins;
    std::printf("   %-7s %3d of %d won, %5.1f %% (aim %s)\n", game::DifficultyKey(level), wins,
                seeds, 100.0 * wins / seeds, aims[i]);
  }
  std::printf("   reference: Pilot, the computer as it always was: %.1f %%\n",
              100.0 * pilotWins / seeds);
}

struct Playback {
  double headless = 0, atFour = 0;  // simulated seconds per wall second
  double length = 0;
};

Playback PlayBack(const std::string& file, const std::string& prefs) {
  Playback out;
  for (bool window : {false, true}) {
    auto e = MakeEngine(1, prefs);
    game::replay::Replays hub(*e, ReplayOptions(TempDir("replay-out"), 1));
    e->onInput = [&] { hub.playback()->ApplyInput(); };
    hub.Watch(file);
    if (!hub.BeginRequested()) {
      std::fprintf(stderr, "replay refused: %s\n", hub.refusal()->message.c_str());
      std::exit(1);
    }
    hub.SetSpeed(4);
    out.length = hub.playback()->header().seconds;
    auto start = Clock::now();
    if (window) {
      while (!hub.playback()->ended() && !hub.playback()->failure())
        hub.Advance(kDisplayFrame, true);
    } else {
      while (hub.StepHeadless(false)) {
      }
    }
    if (hub.playback()->failure()) {
      std::fprintf(stderr, "replay stopped: %s\n", hub.playback()->failure()->message.c_str());
      std::exit(1);
    }
    (window ? out.atFour : out.headless) = out.length / Seconds(Clock::now() - start);
  }
  return out;
}

void PlaybackSpeed(int replays, const std::string& prefs) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);
  std::printf("2. Replays (one core)\n");
  for (int seed = 1; seed <= replays; ++seed) {
    std::string folder = TempDir("replays-" + std::to_string(seed));
    double wall = 0, simulated = 0;
    PlayMatch(seed, game::Difficulty::Pilot, prefs, &folder, &wall, &simulated);
    game::replay::ReplayLibrary library(folder);
    std::vector<std::string> files = library.Files();
    if (files.empty()) {
      std::fprintf(stderr, "no replay kept\n");
      std::exit(1);
    }
    Playback p = PlayBack(files.front(), prefs);
    std::printf(
        "   seed %d: %.0f s match, %.0f kB. live %.0f sim s/s; replayed headless %.0f sim s/s "
        "(%.2fx live); at 4x with a picture each 1/60 s: %.1f sim s/s (%.1fx what 4x needs)\n",
        seed, p.length, std::filesystem::file_size(files.front()) / 1024.0, simulated / wall,
        p.headless, p.headless / (simulated / wall), p.atFour, p.atFour / 4);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int seeds = 50, replays = 3;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--seeds" && i + 1 < argc)
      seeds = std::atoi(argv[++i]);
    else if (a == "--replays" && i + 1 < argc)
      replays = std::atoi(argv[++i]);
    else if (a == "--assets" && i + 1 < argc)
      assetsDir = argv[++i];
    else {
      std::fprintf(stderr, "usage: bench_replay [--seeds N] [--replays N] [--assets DIR]\n");
      return 2;
    }
  }
  std::string prefs = TempDir("prefs");
  WinRates(seeds, prefs);
  PlaybackSpeed(replays, prefs);
  return 0;
}

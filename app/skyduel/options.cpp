/*
 * Turns argv, the environment and an optional settings.json into one filled Options. The command
 * line comes first; whatever it left empty is then taken from the settings file or environment
 * variables, and last from built-in folders. The preferences folder has to be settled before the
 * service addresses, because settings.json is looked up inside it. A settings file that is present
 * but malformed stops the run with exit code 2.
 */
#include "app/skyduel/options.h"

#include "app/command_line/command_line.h"
#include "app/log_output/log_output.h"
#include "app/skyduel/asset_dirs.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace app {
namespace {

constexpr long long kMostFrames = 1'000'000'000'000;

// A variable that is unset or empty is passed over, and without HOME the result is relative to the
// working directory. XDG_CONFIG_HOME=/x gives /x/skyduel; with only HOME=/h and the fallback
// .config it is /h/.config/skyduel.
std::string UserDir(const char* xdgVar, const char* fallback) {
  if (const char* x = std::getenv(xdgVar); x && *x) return std::string(x) + "/skyduel";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/" + fallback + "/skyduel";
  return ".skyduel";
}

bool ParseScreenshot(const std::string& text, Screenshot& out) {
  size_t at = text.rfind('@');
  if (at == std::string::npos || at == 0) return false;
  char* end = nullptr;
  std::string seconds = text.substr(at + 1);
  out.at = std::strtod(seconds.c_str(), &end);
  out.file = text.substr(0, at);
  return !seconds.empty() && *end == '\0' && out.at >= 0;
}

// The deployment's service addresses, for those the command line left out:
// settings.json beside the preferences, {"cloud": "ws://...", "relay": "HOST:PORT"}.
bool ReadServiceSettings(Options& o) {
  std::string file = o.prefsDir + "/settings.json";
  std::ifstream in(file);
  // The settings are optional: a file that cannot be opened leaves both addresses as they are.
  if (!in) return true;
  // With exceptions turned off, malformed JSON comes back as a discarded value. That is not an
  // object either, so one check covers broken text, arrays and plain values.
  auto settings = nlohmann::json::parse(in, nullptr, false);
  if (!settings.is_object()) {
    std::fprintf(stderr, "skyduel: %s: expected a JSON object\n", file.c_str());
    return false;
  }
  for (auto [key, value] : {std::pair{"cloud", &o.cloud}, std::pair{"relay", &o.relay}}) {
    auto it = settings.find(key);
    if (it == settings.end()) continue;
    if (!it->is_string()) {
      std::fprintf(stderr, "skyduel: %s: \"%s\" must be a text\n", file.c_str(), key);
      return false;
    }
    // The type is checked even for an address the command line gave, but only an empty one is
    // filled, so a switch wins over the file.
    if (value->empty()) *value = it->get<std::string>();
  }
  return true;
}

}  // namespace

int ParseOptions(int argc, char** argv, Options& o) {
  namespace cl = skyduel::command_line;
  CLI::App cli{"Skyduel: two small planes, one wrapping sky."};
  cl::Configure(cli, "skyduel", SKYDUEL_VERSION);
  cli.set_help_all_flag("--help-all");
  auto* messages =
      cli.add_subcommand("messages", "print every message key with its text as one JSON object");
  messages->add_option("--locale", o.locale, "the locale to report, e.g. ru_RU");

  auto* scene =
      cli.add_option("--scene", o.scene, "start in build-index scene N (skips the start-up route)")
          ->transform(cl::WholeNumber());
  cli.add_flag("--headless", o.headless,
               "no window, no audio device; frame time = 1/target frame rate");
  auto* secs = cli.add_option("--seconds", o.seconds, "stop after S seconds of game time")
                   ->check(cl::PositiveNumber());
  auto* frames = cli.add_option("--frames", o.frames, "stop after N frames")
                     ->transform(cl::WholeNumberIn(1, kMostFrames));
  auto* until =
      cli.add_flag("--until-match-end", o.untilMatchEnd, "stop when the scene's match is over");
  // A frame count stands alone as a stop condition. --seconds and --until-match-end may be given
  // together, and the run then ends at whichever comes first.
  secs->excludes(frames);
  until->excludes(frames);
  auto* seed =
      cli.add_option("--seed", o.seed,
                     "every random draw comes from this seed (default: drawn, and named in the "
                     "report)")
          ->transform(cl::WholeNumber());
  auto* input =
      cli.add_option("--input", o.inputFile,
                     "timed actions: \"<seconds> press|release|click|type|key <name> [text]\"")
          ->check(CLI::ExistingFile);
  // A bare --bot stores offline, the default in braces; without the flag the text stays empty,
  // which Run takes as no autopilot.
  auto* bot = cli.add_flag("--bot{offline}", o.bot,
                           "an autopilot presses the named buttons; in the menu it picks the "
                           "fight against the computer, or with --bot=online a match against "
                           "another player")
                  ->check(CLI::IsMember({"offline", "online"}));
  cli.add_option("--trace", o.trace,
                 "Component.field,Object/Component.field,...: one JSON line per frame");
  cli.add_option("--report", o.report, "print a summary line at exit")
      ->check(CLI::IsMember({"json"}));
  // Holds the raw texts during parsing. The validator tests each one on a throwaway Screenshot,
  // and they are parsed again into o.screenshots once the whole command line is accepted, so that
  // second result needs no check.
  std::vector<std::string> shots;
  cli.add_option("--screenshot", shots, "FILE@S: a PNG of the frame at S seconds (repeatable)")
      ->check(CLI::Validator(
          [](std::string& text) {
            Screenshot shot;
            return ParseScreenshot(text, shot) ? std::string()
                                               : "\"" + text + "\" is not FILE@SECONDS";
          },
          "FILE@S"));
  cli.add_option("--prefs", o.prefsDir, "folder of the preference store");
  cli.add_option("--locale", o.locale, "the locale the locale service reports, e.g. ru_RU");
  cli.add_option("--cloud", o.cloud,
                 "address of the cloud service, e.g. ws://127.0.0.1:7400 (several nodes: joined by "
                 "commas)");
  cli.add_option("--relay", o.relay, "address of the room relay, HOST:PORT");
  cli.add_option("--data", o.dataDir, "where embedded services keep their data");
  auto* user = cli.add_option("--user", o.user, "EMAIL:PASSWORD: sign in before the scene starts")
                   ->check(CLI::Validator(
                       [](std::string& text) {
                         return text.find(':') != std::string::npos ? std::string()
                                                                    : "expected EMAIL:PASSWORD";
                       },
                       "EMAIL:PASSWORD"));
  cli.add_option("--assets", o.assetsDir, "the assets folder");
  // A replay brings its own scene, seed and input.
  cli.add_option("--replay", o.replayFile, "plays a kept replay (FILE) instead of a scene")
      ->check(CLI::ExistingFile)
      ->excludes(scene)
      ->excludes(seed)
      ->excludes(input)
      ->excludes(bot)
      ->excludes(user)
      ->excludes(until);
  cl::AddLogLevel(cli, o.logLevel);
  skyduel::log_output::AddLogFormat(cli, o.logFormat);
  cli.add_option("--width", o.width, "window width")->transform(cl::WholeNumberIn(320, 7680));
  cli.add_option("--height", o.height, "window height")->transform(cl::WholeNumberIn(240, 4320));

  if (int code = cl::Parse(cli, argc, argv); code >= 0) return code;
  o.messagesCommand = messages->parsed();
  for (auto& s : shots) ParseScreenshot(s, o.screenshots.emplace_back());
  if (o.prefsDir.empty()) o.prefsDir = UserDir("XDG_CONFIG_HOME", ".config");
  if (o.dataDir.empty()) o.dataDir = UserDir("XDG_DATA_HOME", ".local/share");
  if (!ReadServiceSettings(o)) return 2;
  if (o.assetsDir.empty()) {
    const char* env = std::getenv("SKYDUEL_ASSETS");
    // --assets wins over SKYDUEL_ASSETS, which wins over the folder found beside the executable.
    // An empty variable counts as unset.
    o.assetsDir = env && *env ? env : FindAssetDirs().assets;
  }
  return -1;
}

}  // namespace app

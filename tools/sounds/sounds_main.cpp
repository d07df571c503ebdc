// skyduel-sounds OUTPUT_DIR: writes every game sound as <name>.wav.
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/command_line/command_line.h"
#include "tools/sounds/effects.h"
#include "tools/sounds/music.h"
#include "tools/sounds/wav_writer.h"

namespace {

// Pairs a file stem with the function that renders it; nothing is synthesised until main calls
// make.
struct Sound {
  const char* name;
  skyduel::sounds::Buffer (*make)();
};

// A new sound needs only a row here, provided its function takes no arguments. Names must be
// unique, or the later file overwrites the earlier one.
constexpr Sound kSounds[] = {
    {"shot", skyduel::sounds::Shot},
    {"hit", skyduel::sounds::Hit},
    {"explosion", skyduel::sounds::Explosion},
    {"tick", skyduel::sounds::Tick},
    {"ejection", skyduel::sounds::Ejection},
    {"jump", skyduel::sounds::Jump},
    {"canopy_open", skyduel::sounds::CanopyOpen},
    {"canopy_close", skyduel::sounds::CanopyClose},
    {"menu_click", skyduel::sounds::MenuClick},
    {"ghost", skyduel::sounds::Ghost},
    {"match_end", skyduel::sounds::MatchEnd},
    {"fight_music", skyduel::sounds::FightMusic},
    {"menu_music", skyduel::sounds::MenuMusic},
};

}  // namespace

int main(int argc, char** argv) {
  namespace cl = skyduel::command_line;
  CLI::App app{"skyduel-sounds: synthesises every game sound into OUTPUT_DIR as <name>.wav"};
  cl::Configure(app, "skyduel-sounds");
  std::string output;
  app.add_option("OUTPUT_DIR", output, "the folder to write into (created when missing)")
      ->required();
  // A result of zero or more ends the program with that exit code; a negative one means carry on.
  if (int code = cl::Parse(app, argc, argv); code >= 0) return code;
  const std::filesystem::path dir = output;
  // With an error code the call reports failure here instead of throwing. A folder that already
  // exists is not an error.
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    std::cerr << "cannot create " << dir.string() << ": " << error.message() << '\n';
    return 1;
  }
  // Each buffer lives only until its file is written. The first failure stops the run and leaves
  // the earlier files in place.
  for (const Sound& sound : kSounds) {
    const auto path = dir / (std::string(sound.name) + ".wav");
    if (!skyduel::sounds::WriteWav(path, sound.make())) {
      std::cerr << "cannot write " << path.string() << '\n';
      return 1;
    }
  }
  return EXIT_SUCCESS;
}

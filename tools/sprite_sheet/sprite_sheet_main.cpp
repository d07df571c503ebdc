// skyduel-sprite-sheet: renders every SVG sprite through SDL2_image, as the
// game loads them, into one PNG to look at; or composes sprites from a layout.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "tools/sprite_sheet/composition.h"
#include "tools/sprite_sheet/contact_sheet.h"

namespace {

void PrintUsage() {
  std::cerr << "usage: skyduel-sprite-sheet --assets DIR --out FILE.png\n"
               "         [--world-scale F] [--ui-scale F] [--scale F] [--width PX]\n"
               "         [--background RRGGBB] [--filter TEXT] [--compose LAYOUT]\n";
}

}  // namespace

int main(int argc, char** argv) {
  skyduel::tools::ContactSheetOptions options;
  std::filesystem::path layout;
  double scale = 1.0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) {
      PrintUsage();
      return 2;
    }
    const std::string value = argv[++i];
    if (arg == "--assets") {
      options.assets = value;
    } else if (arg == "--out") {
      options.output = value;
    } else if (arg == "--world-scale") {
      options.worldScale = std::stod(value);
    } else if (arg == "--ui-scale") {
      options.uiScale = std::stod(value);
    } else if (arg == "--scale") {
      scale = std::stod(value);
    } else if (arg == "--width") {
      options.maxWidth = std::stoi(value);
    } else if (arg == "--background") {
      options.checker = false;
      options.background = static_cast<std::uint32_t>(std::stoul(value, nullptr, 16));
    } else if (arg == "--filter") {
      options.filter = value;
    } else if (arg == "--compose") {
      layout = value;
    } else {
      PrintUsage();
      return 2;
    }
  }
  if (options.assets.empty() || options.output.empty()) {
    PrintUsage();
    return 2;
  }
  options.worldScale *= scale;
  options.uiScale *= scale;

  if (IMG_Init(IMG_INIT_PNG) == 0) {
    std::cerr << "SDL2_image: " << IMG_GetError() << '\n';
    return 1;
  }
  const int failures =
      layout.empty()
          ? skyduel::tools::WriteContactSheet(options, std::cout, std::cerr)
          : skyduel::tools::WriteComposition(options.assets, layout, options.output, std::cerr);
  IMG_Quit();
  return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

// skyduel-sprite-sheet: renders every SVG sprite through SDL2_image, as the
// game loads them, into one PNG to look at; or composes sprites from a layout.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "app/command_line/command_line.h"
#include "tools/sprite_sheet/composition.h"
#include "tools/sprite_sheet/contact_sheet.h"

int main(int argc, char** argv) {
  namespace cl = skyduel::command_line;
  // CLI11 writes parsed values straight into the bound variables, so nothing below may read them
  // before cl::Parse has run, and each default has to be set before its option is added.
  CLI::App app{
      "skyduel-sprite-sheet: every SVG sprite, rasterised as the game loads it, on one PNG"};
  cl::Configure(app, "skyduel-sprite-sheet");
  skyduel::tools::ContactSheetOptions options;
  std::string assets, output, layout, background;
  double scale = 1.0;
  app.add_option("--assets", assets, "the sprite folder, searched recursively")->required();
  app.add_option("--out", output, "the PNG to write")->required();
  app.add_option("--world-scale", options.worldScale, "factor on the sizes of world sprites")
      ->check(cl::PositiveNumber());
  app.add_option("--ui-scale", options.uiScale, "factor on the sizes of every other sprite")
      ->check(cl::PositiveNumber());
  app.add_option("--scale", scale, "factor on both")->check(cl::PositiveNumber());
  app.add_option("--width", options.maxWidth, "rows wrap at this many pixels")
      ->transform(cl::WholeNumberIn(64, 16384));
  app.add_option("--background", background, "RRGGBB: a solid cell colour instead of a checker")
      ->check(CLI::Validator(
          [](std::string& text) {
            // CLI11 takes an empty string from a validator as acceptance and other text as the
            // error to show. Exactly six hex digits pass, so the stoul call further down cannot
            // throw or exceed 24 bits.
            bool hex = text.size() == 6 &&
                       text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
            return hex ? std::string() : "\"" + text + "\" is not RRGGBB";
          },
          "RRGGBB"));
  app.add_option("--filter", options.filter, "only paths containing this text");
  app.add_option("--compose", layout, "place sprites from this layout file instead");
  // A negative result means carry on; zero or more is an exit code to hand back at once.
  if (int code = cl::Parse(app, argc, argv); code >= 0) return code;
  options.assets = assets;
  options.output = output;
  if (!background.empty()) {
    options.checker = false;
    options.background = static_cast<std::uint32_t>(std::stoul(background, nullptr, 16));
  }
  // The common factor multiplies the specific ones: --world-scale 2 with --scale 1.5 gives 3 for
  // world sprites and 1.5 for the rest.
  options.worldScale *= scale;
  options.uiScale *= scale;

  if (IMG_Init(IMG_INIT_PNG) == 0) {
    std::cerr << "SDL2_image: " << IMG_GetError() << '\n';
    return 1;
  }
  // A composition receives only the asset folder, layout and output path, so scales, width,
  // background and filter affect the contact sheet alone. Either way, a non-zero result becomes a
  // failing exit code.
  const int failures =
      layout.empty()
          ? skyduel::tools::WriteContactSheet(options, std::cout, std::cerr)
          : skyduel::tools::WriteComposition(options.assets, layout, options.output, std::cerr);
  IMG_Quit();
  return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

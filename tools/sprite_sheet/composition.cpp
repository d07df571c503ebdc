/*
 * Reads a layout line by line and paints each sprite straight onto one canvas, so later lines
 * cover earlier ones, then saves the canvas as a PNG. A canvas line has to come before the first
 * placement; another one replaces the canvas and drops what was drawn so far. Lines rejected
 * through the fail helper are reported with their number and counted while the rest still run, so
 * a picture can be saved even when the result is not zero.
 */
#include "tools/sprite_sheet/composition.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tools/sprite_sheet/surface_ops.h"
#include "tools/sprite_sheet/svg_sprite.h"

namespace skyduel::tools {
namespace {

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

struct Placement {
  std::string path;
  double cx = 0;
  double cy = 0;
  double scale = 1;
  int width = 0;  // a stretched placement's rect; 0 keeps the declared aspect
  int height = 0;
  bool flip = false;
  double alpha = 1;
};

// Reads the shared path and centre, then a size for stretch or a scale for the other commands,
// then options in any order. An unknown option rejects the whole line.
bool ParsePlacement(const std::string& command, std::istringstream& words, Placement& placement) {
  if (!(words >> placement.path >> placement.cx >> placement.cy)) return false;
  if (command == "stretch") {
    if (!(words >> placement.width >> placement.height) || placement.width <= 0 ||
        placement.height <= 0)
      return false;
  } else if (!(words >> placement.scale)) {
    return false;
  }
  std::string option;
  while (words >> option) {
    if (option == "flip") {
      placement.flip = true;
    } else if (option.rfind("alpha=", 0) == 0) {
      placement.alpha = std::stod(option.substr(6));
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int WriteComposition(const std::filesystem::path& assets, const std::filesystem::path& layout,
                     const std::filesystem::path& output, std::ostream& err) {
  std::ifstream in(layout);
  if (!in) {
    err << "cannot read " << layout.string() << '\n';
    return 1;
  }
  SurfacePtr canvas(nullptr, SDL_FreeSurface);
  int failures = 0;
  int lineNumber = 0;
  std::string line;
  while (std::getline(in, line)) {
    ++lineNumber;
    // A line holding only a comment becomes blank here and is skipped below. A path therefore
    // cannot contain '#'.
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string command;
    if (!(words >> command)) continue;
    auto fail = [&](const std::string& why) {
      err << layout.string() << ':' << lineNumber << ": " << why << '\n';
      ++failures;
    };
    if (command == "canvas") {
      int w = 0;
      int h = 0;
      std::string colour;
      if (!(words >> w >> h >> colour) || w <= 0 || h <= 0) {
        fail("expected: canvas W H RRGGBB");
        continue;
      }
      canvas.reset(CreateCanvas(w, h));
      FillRect(canvas.get(), 0, 0, w, h,
               static_cast<std::uint32_t>(std::stoul(colour, nullptr, 16)));
      continue;
    }
    Placement placement;
    const bool known = command == "sprite" || command == "tile" || command == "stretch";
    if (!known || !ParsePlacement(command, words, placement)) {
      fail(
          "expected: sprite|tile PATH CX CY SCALE [flip] [alpha=A] or stretch PATH CX CY W H "
          "[flip] [alpha=A]");
      continue;
    }
    if (!canvas) {
      fail("no canvas yet");
      continue;
    }
    std::string error;
    const std::string text = ReadFile(assets / placement.path);
    // Only stretch sets a width, and the parser insists that it is positive, so this test tells
    // the two ways of sizing apart.
    SurfacePtr sprite(placement.width > 0
                          ? LoadSvgSized(text, placement.width, placement.height, error)
                          : LoadSvgScaled(text, placement.scale, error),
                      SDL_FreeSurface);
    if (!sprite) {
      fail(placement.path + ": " + error);
      continue;
    }
    if (placement.flip) FlipHorizontally(sprite.get());
    // The factor applies when the sprite is blended: alpha 0.5 gives 127.5, rounded to 128.
    SDL_SetSurfaceAlphaMod(sprite.get(), static_cast<Uint8>(std::lround(placement.alpha * 255)));
    // Layout positions are centres, while blending needs the top left corner: centre 100 with
    // width 50 gives 75.
    const int left = static_cast<int>(std::lround(placement.cx - sprite->w / 2.0));
    const int top = static_cast<int>(std::lround(placement.cy - sprite->h / 2.0));
    if (command != "tile") {
      BlendAt(sprite.get(), canvas.get(), left, top);
      continue;
    }
    // Steps left until the first copy starts at or before the canvas edge. With left 70 and width
    // 50 it goes 70, 20, -30, and copies then run rightwards to the canvas width.
    int start = left;
    while (start > 0) start -= sprite->w;
    for (int x = start; x < canvas->w; x += sprite->w) BlendAt(sprite.get(), canvas.get(), x, top);
  }
  // Counts as one failure on top of the failed lines, so an empty layout returns 1.
  if (!canvas) {
    err << layout.string() << ": no canvas\n";
    return failures + 1;
  }
  if (IMG_SavePNG(canvas.get(), output.string().c_str()) != 0) {
    err << "cannot write " << output.string() << ": " << IMG_GetError() << '\n';
    return failures + 1;
  }
  return failures;
}

}  // namespace skyduel::tools

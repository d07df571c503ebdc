/*
 * Gathers the SVG files below the asset folder, renders them and packs them in rows onto one PNG.
 * Layout comes first, because the sheet's size is known only once each sprite has a position; a
 * second pass then draws them and prints an index line for each. A sprite that fails to render is
 * reported, counted and left out of the sheet.
 */
#include "tools/sprite_sheet/contact_sheet.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "tools/sprite_sheet/surface_ops.h"
#include "tools/sprite_sheet/svg_sprite.h"

namespace skyduel::tools {
namespace {

constexpr int kPadding = 6;

// Owns its rendered surface between the layout pass and the drawing pass; x and y are the top left
// corner on the sheet.
struct Placed {
  std::filesystem::path path;
  std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface{nullptr, SDL_FreeSurface};
  int x = 0;
  int y = 0;
};

// Only the first folder counts: world/a.svg matches, ui/world/a.svg does not.
bool IsWorldSprite(const std::filesystem::path& relative) {
  return !relative.empty() && *relative.begin() == "world";
}

}  // namespace

int WriteContactSheet(const ContactSheetOptions& options, std::ostream& out, std::ostream& err) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(options.assets)) {
    if (entry.is_regular_file() && entry.path().extension() == ".svg") {
      const auto relative = std::filesystem::relative(entry.path(), options.assets);
      if (relative.generic_string().find(options.filter) != std::string::npos)
        files.push_back(relative);
    }
  }
  // Directory iteration has no specified order; sorting keeps positions and index numbers the same
  // from run to run.
  std::sort(files.begin(), files.end());

  int failures = 0;
  std::vector<Placed> placed;
  int cursorX = kPadding;
  int cursorY = kPadding;
  int rowHeight = 0;
  int sheetWidth = 0;
  for (const auto& relative : files) {
    std::string error;
    const double scale = IsWorldSprite(relative) ? options.worldScale : options.uiScale;
    SDL_Surface* surface = LoadSvgScaled(ReadFile(options.assets / relative), scale, error);
    if (!surface) {
      err << relative.generic_string() << ": " << error << '\n';
      ++failures;
      continue;
    }
    // With a maximum width of 200, a 100 px sprite at x = 106 would need 212 and starts a new row.
    // The first test keeps a sprite wider than the limit from leaving an empty row before it.
    if (cursorX > kPadding && cursorX + surface->w + kPadding > options.maxWidth) {
      cursorX = kPadding;
      cursorY += rowHeight + kPadding;
      rowHeight = 0;
    }
    Placed item{relative, {surface, SDL_FreeSurface}, cursorX, cursorY};
    cursorX += surface->w + kPadding;
    rowHeight = std::max(rowHeight, surface->h);
    sheetWidth = std::max(sheetWidth, cursorX);
    placed.push_back(std::move(item));
  }
  // The last row was never added to cursorY, so its height is added here.
  const int sheetHeight = cursorY + rowHeight + kPadding;

  // With no sprites the width is still 0, so both sides are raised to at least 1.
  std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> sheet(
      CreateCanvas(std::max(sheetWidth, 1), std::max(sheetHeight, 1)), SDL_FreeSurface);
  if (!sheet) {
    err << "cannot create the sheet: " << SDL_GetError() << '\n';
    return failures + 1;
  }
  FillRect(sheet.get(), 0, 0, sheet->w, sheet->h, 0x303030);
  for (size_t i = 0; i < placed.size(); ++i) {
    const Placed& item = placed[i];
    const int w = item.surface->w;
    const int h = item.surface->h;
    if (options.checker) {
      FillChecker(sheet.get(), item.x, item.y, w, h);
    } else {
      FillRect(sheet.get(), item.x, item.y, w, h, options.background);
    }
    BlendAt(item.surface.get(), sheet.get(), item.x, item.y);
    // The number counts placed sprites, so failed files leave no gap in it.
    out << i << ' ' << item.x << ' ' << item.y << ' ' << w << ' ' << h << ' '
        << item.path.generic_string() << '\n';
  }
  if (IMG_SavePNG(sheet.get(), options.output.string().c_str()) != 0) {
    err << "cannot write " << options.output.string() << ": " << IMG_GetError() << '\n';
    return failures + 1;
  }
  return failures;
}

}  // namespace skyduel::tools

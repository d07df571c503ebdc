/*
 * Draws on SDL surfaces in plain memory, with no window or renderer. A canvas starts fully
 * transparent, fills overwrite it with opaque colour, and sprites are then blended on top, so
 * backgrounds must be painted before sprites. No surface is freed here; ownership stays with the
 * caller.
 */
#include "tools/sprite_sheet/surface_ops.h"

#include <SDL.h>

#include <fstream>
#include <sstream>
#include <utility>

namespace skyduel::tools {

SDL_Surface* CreateCanvas(int width, int height) {
  SDL_Surface* canvas =
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  if (canvas) SDL_FillRect(canvas, nullptr, SDL_MapRGBA(canvas->format, 0, 0, 0, 0));
  return canvas;
}

void FillRect(SDL_Surface* canvas, int x, int y, int w, int h, std::uint32_t rgb) {
  const SDL_Rect rect{x, y, w, h};
  // The casts keep the low eight bits of each shift: 0x8fc8e8 splits into 8f, c8 and e8.
  SDL_FillRect(canvas, &rect,
               SDL_MapRGBA(canvas->format, static_cast<Uint8>(rgb >> 16),
                           static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb), 255));
}

void FillChecker(SDL_Surface* canvas, int x, int y, int w, int h) {
  constexpr int kSquare = 8;
  for (int row = 0; row < h; row += kSquare) {
    for (int col = 0; col < w; col += kSquare) {
      const bool dark = ((row / kSquare) + (col / kSquare)) % 2 == 0;
      // Squares at the right and bottom edges are cut to fit: a width of 20 gives columns of 8, 8
      // and 4.
      FillRect(canvas, x + col, y + row, std::min(kSquare, w - col), std::min(kSquare, h - row),
               dark ? 0x9a9a9a : 0xc8c8c8);
    }
  }
}

void BlendAt(SDL_Surface* sprite, SDL_Surface* canvas, int x, int y) {
  SDL_SetSurfaceBlendMode(sprite, SDL_BLENDMODE_BLEND);
  SDL_Rect dest{x, y, sprite->w, sprite->h};
  SDL_BlitSurface(sprite, nullptr, canvas, &dest);
}

void FlipHorizontally(SDL_Surface* sprite) {
  SDL_LockSurface(sprite);
  const int bytes = sprite->format->BytesPerPixel;
  for (int row = 0; row < sprite->h; ++row) {
    // Rows are stepped by pitch, not width times bytes, because SDL may pad them.
    auto* line = static_cast<Uint8*>(sprite->pixels) + row * sprite->pitch;
    // Whole pixels swap places with their byte order kept; with an odd width the middle column
    // stays put.
    for (int left = 0, right = sprite->w - 1; left < right; ++left, --right) {
      for (int b = 0; b < bytes; ++b) std::swap(line[left * bytes + b], line[right * bytes + b]);
    }
  }
  SDL_UnlockSurface(sprite);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace skyduel::tools

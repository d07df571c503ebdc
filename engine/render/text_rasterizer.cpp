#include "engine/render/text_rasterizer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <map>

namespace engine {

// Single-font rasteriser; the fallback chain replaces it.
struct TextRasterizer::Impl {
  std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::map<int, TTF_Font*> fonts;
  TTF_Font* Font(int size) {
    auto it = fonts.find(size);
    if (it != fonts.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(path.c_str(), size);
    fonts[size] = f;
    return f;
  }
  ~Impl() {
    for (auto& [s, f] : fonts)
      if (f) TTF_CloseFont(f);
  }
};

TextRasterizer::TextRasterizer(const std::string&) : impl_(std::make_unique<Impl>()) {
  if (!TTF_WasInit()) TTF_Init();
}
TextRasterizer::~TextRasterizer() = default;
bool TextRasterizer::ok() const { return impl_->Font(16) != nullptr; }

TextImage TextRasterizer::Render(std::string_view utf8, const TextStyle& style) {
  TextImage img;
  int size = std::max(4, static_cast<int>(style.pixelSize));
  TTF_Font* f = impl_->Font(size);
  if (!f || utf8.empty()) return img;
  std::string s(utf8);
  SDL_Color white{255, 255, 255, 255};
  SDL_Surface* surf = TTF_RenderUTF8_Blended_Wrapped(f, s.c_str(), white, style.maxWidth > 0 ? style.maxWidth : 0);
  if (!surf) return img;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surf, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(surf);
  if (!rgba) return img;
  img.width = rgba->w;
  img.height = rgba->h;
  img.pixels.resize(static_cast<size_t>(img.width) * img.height);
  for (int y = 0; y < img.height; ++y)
    SDL_memcpy(&img.pixels[static_cast<size_t>(y) * img.width], static_cast<uint8_t*>(rgba->pixels) + y * rgba->pitch,
               static_cast<size_t>(img.width) * 4);
  SDL_FreeSurface(rgba);
  return img;
}

bool TextRasterizer::Covers(char32_t) const { return true; }
std::vector<char32_t> TextRasterizer::MissingGlyphs(std::string_view) const { return {}; }

}  // namespace engine

/*
 * Opens an SDL window or an offscreen surface, turns SVG files and text into cached textures, and
 * runs each frame. A sprite request goes from the cache to the SVG source, whose root tag is
 * rewritten for the wanted size, then through rasterising and alpha measurement to a texture.
 * DrawFrame stamps a new frame number, which the caches use as age, sorts cameras and drawables,
 * draws each camera's world and then the UI. Drawables and cameras are held as plain pointers, so
 * they must be removed before they die.
 */
#include "engine/render/renderer.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/device/atomic_file.h"
#include "engine/render/camera.h"
#include "engine/render/drawable.h"
#include "engine/scene/project.h"
#include "engine/ui/ui.h"

#include <SDL.h>
#include <SDL_image.h>

#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace engine {
namespace {

constexpr size_t kMaxCachedTextures = 600;

// Reads a length attribute ("120", "120px") of the root element.
bool ParseLength(std::string_view tag, std::string_view attr, float& out) {
  // Only a whole attribute counts: whitespace before it and = right after. In stroke-width the
  // text "width" follows a dash, so the search moves on.
  for (size_t pos = tag.find(attr); pos != std::string_view::npos; pos = tag.find(attr, pos + 1)) {
    bool standalone = pos > 0 && std::isspace(static_cast<unsigned char>(tag[pos - 1]));
    size_t eq = pos + attr.size();
    if (!standalone || eq + 1 >= tag.size() || tag[eq] != '=') continue;
    char quote = tag[eq + 1];
    size_t end = tag.find(quote, eq + 2);
    if (end == std::string_view::npos) return false;
    std::string value(tag.substr(eq + 2, end - eq - 2));
    char* rest = nullptr;
    // strtof stops at the unit, so "120px" gives 120; text with no number, zero and negative
    // lengths are refused.
    out = std::strtof(value.c_str(), &rest);
    return rest != value.c_str() && out > 0;
  }
  return false;
}

// The root <svg ...> tag: [start, end) of its text.
bool FindRootTag(const std::string& text, size_t& start, size_t& end) {
  start = text.find("<svg");
  if (start == std::string::npos) return false;
  char quote = 0;
  // A > inside a quoted value does not close the tag, so the open quote is tracked.
  for (size_t i = start; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      end = i;
      return true;
    }
  }
  return false;
}

// Removes a standalone attribute (and its value) from the tag text.
void RemoveAttribute(std::string& tag, std::string_view attr) {
  for (size_t pos = tag.find(attr); pos != std::string::npos; pos = tag.find(attr, pos + 1)) {
    size_t eq = pos + attr.size();
    if (pos == 0 || !std::isspace(static_cast<unsigned char>(tag[pos - 1])) ||
        eq + 1 >= tag.size() || tag[eq] != '=')
      continue;
    char quote = tag[eq + 1];
    size_t end = tag.find(quote, eq + 2);
    if (end == std::string::npos) return;
    tag.erase(pos, end + 1 - pos);
    return;
  }
}

// The alpha of every pixel, row by row; empty for an image without alpha.
std::vector<uint8_t> AlphaPlane(SDL_Surface* s) {
  std::vector<uint8_t> alpha;
  if (!s->format->Amask || s->format->BytesPerPixel != 4) return alpha;
  alpha.resize(static_cast<size_t>(s->w) * s->h, 128);  // unread: neither clear nor opaque
  if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return alpha;
  for (int y = 0; y < s->h; ++y) {
    // Rows lie pitch bytes apart, which may be more than w * 4.
    const uint8_t* row =
        static_cast<const uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch;
    for (int x = 0; x < s->w; ++x) {
      uint32_t px = 0;
      std::memcpy(&px, row + static_cast<ptrdiff_t>(x) * 4, 4);
      alpha[static_cast<size_t>(y) * s->w + x] =
          static_cast<uint8_t>((px & s->format->Amask) >> s->format->Ashift);
    }
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  return alpha;
}

// Whether each row of a 32-bit image is one colour (a vertical gradient).
bool RowsUniform(SDL_Surface* s) {
  if (s->format->BytesPerPixel != 4 || s->w < 2) return false;
  if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
  bool uniform = true;
  for (int y = 0; y < s->h && uniform; ++y) {
    const uint8_t* row =
        static_cast<const uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch;
    for (int x = 1; x < s->w && uniform; ++x) uniform = std::memcmp(row, row + x * 4, 4) == 0;
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  return uniform;
}

// Columns of an image whose rows are uniform are all alike, so a few of
// them sample exactly as the whole width does, from far less memory.
constexpr int kUniformWidth = 8;

SDL_Surface* Narrowed(SDL_Surface* s) {
  SDL_Surface* n = SDL_CreateRGBSurfaceWithFormat(0, kUniformWidth, s->h, 32, s->format->format);
  if (!n) return nullptr;
  // Without blending the copy takes the alpha as it is instead of mixing the pixels into the new
  // surface.
  SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
  // The caller makes sure the image is wider than this.
  SDL_Rect from{0, 0, kUniformWidth, s->h};
  if (SDL_BlitSurface(s, &from, n, nullptr) != 0) {
    SDL_FreeSurface(n);
    return nullptr;
  }
  return n;
}

}  // namespace

Texture::~Texture() {
  if (texture_) SDL_DestroyTexture(texture_);
}

void Texture::UseBlending(bool blend) {
  // blending_ starts true to match the mode MakeTexture sets, so an unchanged mode costs no SDL
  // call.
  if (blend == blending_) return;
  blending_ = blend;
  SDL_SetTextureBlendMode(texture_, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
}

Renderer::Renderer(Engine& engine, bool headless, int width, int height)
    : engine_(engine), headless_(headless), width_(width), height_(height) {}

Renderer::~Renderer() {
  // Textures belong to the SDL renderer and go before it; the software renderer draws into
  // surface_, which therefore goes last.
  sprites_.clear();
  textures_.clear();

  text_.reset();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (surface_) SDL_FreeSurface(surface_);
}

bool Renderer::Open(std::string& error) {
  if (renderer_) return true;
  if (headless_) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_RGBA32);
    if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
  } else {
    window_ = SDL_CreateWindow("Skyduel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width_,
                               height_, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    // Presenting in step with the display waits for it instead of spinning.
    for (Uint32 flags : {Uint32{SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC},
                         Uint32{SDL_RENDERER_ACCELERATED}, Uint32{SDL_RENDERER_SOFTWARE}}) {
      // Each set of flags is tried only while the ones before have failed.
      if (window_ && !renderer_) renderer_ = SDL_CreateRenderer(window_, -1, flags);
    }
    // On a high-DPI display the output can have more pixels than the window size asked for.
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &width_, &height_);
    if (window_) SetWindowIcon();
    SDL_RendererInfo info;
    // What the renderer reports counts, not the flags asked for.
    vsync_ = renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 &&
             (info.flags & SDL_RENDERER_PRESENTVSYNC);
    if (renderer_)
      log::Info("drawing with SDL's {} renderer, {}", info.name,
                vsync_ ? "in step with the display" : "paced by the frame rate");
  }
  if (!renderer_) return error = std::string("cannot open a renderer: ") + SDL_GetError(), false;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);

  return true;
}

void Renderer::SetWindowIcon() {
  const std::string& icon = engine_.project().windowIcon();
  const SvgSource* svg = icon.empty() ? nullptr : LoadSvg(icon);
  if (!svg) return;
  constexpr int kIconPixels = 256;
  if (SDL_Surface* s = RasteriseSvg(*svg, kIconPixels, kIconPixels)) {
    SDL_SetWindowIcon(window_, s);
    SDL_FreeSurface(s);
  }
}

void Renderer::OnWindowResized(int width, int height) {
  // The arguments serve only until a renderer exists; after that its output size in pixels
  // replaces them.
  if (renderer_) SDL_GetRendererOutputSize(renderer_, &width, &height);
  width_ = width;
  height_ = height;
}

TextRasterizer& Renderer::text() {
  if (!text_)
    text_ = std::make_unique<TextRasterizer>(engine_.options().assetsDir + "/fonts/fonts.json");
  return *text_;
}

const Renderer::SvgSource* Renderer::LoadSvg(const std::string& sprite) {
  auto it = svgs_.find(sprite);
  // An entry with empty text marks a sprite that failed before, so the file is not read, nor the
  // error logged, again. Map entries stay put, so the returned pointer outlives later insertions.
  if (it != svgs_.end()) return it->second.text.empty() ? nullptr : &it->second;
  SvgSource src;
  std::string path = engine_.options().assetsDir + "/sprites/" + sprite;
  size_t start = 0, end = 0;
  if (sprite.find("..") != std::string::npos || !ReadWholeFile(path, src.text) ||
      !FindRootTag(src.text, start, end)) {
    log::Error("sprite \"{}\" cannot be read", sprite);
    src.text.clear();
    svgs_[sprite] = src;
    return nullptr;
  }
  std::string_view tag(src.text.data() + start, end - start);
  float w = 0, h = 0;
  // Both lengths or neither: a tag with only a width gets 100 x 100.
  if (!ParseLength(tag, "width", w) || !ParseLength(tag, "height", h)) w = h = 100;
  src.size = {w, h};
  return &(svgs_[sprite] = std::move(src));
}

Vec2 Renderer::SpriteSize(const std::string& sprite) {
  const SvgSource* s = LoadSvg(sprite);
  return s ? s->size : Vec2{100, 100};
}

// The SVG loader rasterises at the root element's width and height, so those
// are rewritten for the size wanted; the viewBox keeps the drawing.
SDL_Surface* Renderer::RasteriseSvg(const SvgSource& svg, int w, int h) {
  size_t start = 0, end = 0;
  // LoadSvg hands out only sources in which a root tag was found, so the result needs no check.
  FindRootTag(svg.text, start, end);
  std::string tag = svg.text.substr(start, end - start);
  bool hasViewBox = tag.find("viewBox") != std::string::npos;
  RemoveAttribute(tag, "width");
  RemoveAttribute(tag, "height");
  std::string extra = fmt::format(" width=\"{}\" height=\"{}\"", w, h);
  // Without a viewBox the old size becomes one, or the drawing would keep its scale instead of
  // filling the new size. A 64 x 32 image wanted at 128 x 64 gets width 128, height 64 and viewBox
  // 0 0 64 32.
  if (!hasViewBox) extra += fmt::format(" viewBox=\"0 0 {} {}\"", svg.size.x, svg.size.y);
  // Position 4 is just past "<svg".
  tag.insert(4, extra);
  std::string text = svg.text.substr(0, start) + tag + svg.text.substr(end);
  // The stream reads text in place, so text has to live until the surface is loaded.
  SDL_RWops* rw = SDL_RWFromConstMem(text.data(), static_cast<int>(text.size()));
  SDL_Surface* surface = IMG_LoadSVG_RW(rw);
  SDL_RWclose(rw);
  return surface;
}

TextureRef Renderer::Sprite(const std::string& sprite, float pixelWidth, float pixelHeight) {
  std::string error;
  if (!renderer_ && !Open(error)) return nullptr;
  // Sizes are rounded up to steps of 8 pixels so that an animated size does
  // not rasterise every frame.
  auto quantise = [](float v) {
    // 61 becomes 64, 0 becomes 8, and the sign of a negative size is dropped.
    return std::clamp(static_cast<int>(std::ceil(std::abs(v) / 8)) * 8, 8, 4096);
  };
  int w = quantise(pixelWidth), h = quantise(pixelHeight);
  // Looking up by string_view avoids building a string key on every draw.
  if (auto it = sprites_.find(std::tuple<std::string_view, int, int>(sprite, w, h));
      it != sprites_.end()) {
    it->second.lastUsed = frame_;
    return it->second.texture;
  }
  const SvgSource* svg = LoadSvg(sprite);
  if (!svg) return nullptr;
  SDL_Surface* surface = RasteriseSvg(*svg, w, h);
  if (!surface) {
    log::Error("sprite \"{}\" cannot be rasterised: {}", sprite, IMG_GetError());
    // Emptying the text makes LoadSvg treat the sprite as failed, so it is not rasterised and
    // logged again each frame.
    svgs_[sprite].text.clear();
    return nullptr;
  }
  std::vector<uint8_t> alpha = AlphaPlane(surface);
  // An image without alpha gives an empty plane, for which all_of is true: it counts as opaque.
  bool opaque = std::all_of(alpha.begin(), alpha.end(), [](uint8_t a) { return a == 255; });
  OpaqueBand band =
      opaque || alpha.empty() ? OpaqueBand{} : MeasureOpaqueBand(alpha, surface->w, surface->h);
  TextureRef ref = MakeTexture(surface, w, h, opaque, band);
  SDL_FreeSurface(surface);
  if (!ref) return nullptr;
  // The caller's reference shares ownership, so the texture outlives its cache entry if that is
  // evicted while in use.
  sprites_[{sprite, w, h}] = {ref, frame_};
  EvictOldTextures();
  return ref;
}

int Renderer::SpriteAlphaAt(const std::string& sprite, Vec2 uv) {
  auto it = alphaMaps_.find(sprite);
  if (it == alphaMaps_.end()) {
    // A width of 0 stays in the map for a sprite that fails, so it is tried once and then answers
    // 255 everywhere.
    std::pair<int, std::vector<uint8_t>> map{0, {}};
    if (const SvgSource* svg = LoadSvg(sprite)) {
      int w = std::max(1, static_cast<int>(svg->size.x)),
          h = std::max(1, static_cast<int>(svg->size.y));
      if (SDL_Surface* s = RasteriseSvg(*svg, w, h)) {
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(s);
        if (rgba) {
          map.first = rgba->w;
          map.second.resize(static_cast<size_t>(rgba->w) * rgba->h);
          // RGBA32 stores the bytes as R, G, B, A on every platform, so alpha is at offset 3.
          for (int y = 0; y < rgba->h; ++y)
            for (int x = 0; x < rgba->w; ++x)
              map.second[static_cast<size_t>(y) * rgba->w + x] =
                  static_cast<uint8_t*>(rgba->pixels)[y * rgba->pitch + x * 4 + 3];
          SDL_FreeSurface(rgba);
        }
      }
    }
    it = alphaMaps_.emplace(sprite, std::move(map)).first;
  }
  auto& [w, alpha] = it->second;
  if (w == 0 || alpha.empty()) return 255;
  int h = static_cast<int>(alpha.size()) / w;
  // At uv 1 a width of 64 gives column 64, which the clamp brings back to 63.
  int x = std::clamp(static_cast<int>(uv.x * w), 0, w - 1),
      y = std::clamp(static_cast<int>(uv.y * h), 0, h - 1);
  return alpha[static_cast<size_t>(y) * w + x];
}

TextureRef Renderer::Text(std::string_view utf8, const TextStyle& style) {
  std::string error;
  if (!renderer_ && !Open(error)) return nullptr;
  // The text comes last, so colons in it cannot be taken for another style's fields.
  std::string key = fmt::format("text:{}:{}:{}:{}:{}:{}:{}:{}", style.pixelSize, style.bold,
                                static_cast<int>(style.align), style.maxWidth, style.maxHeight,
                                style.shrinkToFit, style.lineSpacing, utf8);
  if (auto it = textures_.find(key); it != textures_.end()) {
    it->second.lastUsed = frame_;
    return it->second.texture;
  }
  TextImage img = text().Render(utf8, style);
  if (img.width <= 0 || img.height <= 0) return nullptr;
  // The surface borrows img.pixels, so img must live until MakeTexture has copied them into a
  // texture.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(img.pixels.data(), img.width, img.height, 32,
                                                      img.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!s) return nullptr;
  TextureRef ref = MakeTexture(s, img.width, img.height, false, {});
  SDL_FreeSurface(s);
  if (!ref) return nullptr;
  textures_[key] = {ref, frame_};
  EvictOldTextures();
  return ref;
}

TextureRef Renderer::MakeTexture(SDL_Surface* image, int w, int h, bool opaque, OpaqueBand band) {
  // Only the stored pixels shrink to 8 columns; the Texture still reports w x h, and 0..1
  // coordinates cover it as before.
  SDL_Surface* narrow = image->w > kUniformWidth && RowsUniform(image) ? Narrowed(image) : nullptr;
  SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, narrow ? narrow : image);
  if (narrow) SDL_FreeSurface(narrow);
  if (!t) return nullptr;
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  // A sprite is rasterised within 8 pixels of the size it is drawn at, so
  // an opaque backdrop, which never turns, samples as well unfiltered.
  SDL_SetTextureScaleMode(t, opaque ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  return std::make_shared<Texture>(t, w, h, opaque, band);
}

// Drops the quarter of each cache that was used longest ago.
template <class Map>
void EvictOldest(Map& cache, size_t limit) {
  // At 601 entries 150 go, which leaves room for many new ones before the next sort.
  if (cache.size() <= limit) return;
  std::vector<std::pair<uint64_t, typename Map::iterator>> byAge;
  for (auto it = cache.begin(); it != cache.end(); ++it)
    byAge.emplace_back(it->second.lastUsed, it);
  std::sort(byAge.begin(), byAge.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  // Erasing from a map leaves the other iterators valid.
  for (size_t i = 0; i < byAge.size() / 4; ++i) cache.erase(byAge[i].second);
}

void Renderer::EvictOldTextures() {
  EvictOldest(sprites_, kMaxCachedTextures);
  EvictOldest(textures_, kMaxCachedTextures);
}

void Renderer::Add(Drawable& d) {
  // A drawable that is removed and added again gets a new number, and so draws after others of
  // equal sortingOrder.
  d.drawSequence = nextSequence_++;
  drawables_.push_back(&d);
}
void Renderer::Remove(Drawable& d) {
  std::erase(drawables_, &d);
}
void Renderer::AddCamera(Camera& c) {
  cameras_.push_back(&c);
}
void Renderer::RemoveCamera(Camera& c) {
  std::erase(cameras_, &c);
}

Camera* Renderer::mainCamera() const {
  // The tag wins; otherwise the camera added first serves, and null means there is none.
  for (Camera* c : cameras_)
    if (c->gameObject().CompareTag("MainCamera")) return c;
  return cameras_.empty() ? nullptr : cameras_.front();
}

bool Renderer::VisibleToAnyCamera(const Rect& bounds) const {
  // Scratch space for VisibleShifts; only its count matters here.
  float shifts[3];
  for (Camera* c : cameras_)
    if (c->VisibleShifts(bounds, shifts) > 0) return true;
  return false;
}

void Renderer::DrawFrame() {
  std::string error;
  if (!renderer_ && !Open(error)) {
    log::Error("{}", error);
    return;
  }
  ++frame_;
  // The sort works on a copy: cameras_ keeps the order of adding, on which mainCamera and the
  // tie-break between equal depths rest.
  std::vector<Camera*> cams = cameras_;
  std::stable_sort(cams.begin(), cams.end(),
                   [](Camera* a, Camera* b) { return a->depth < b->depth; });
  Clear(cams.empty() ? Color::Black() : cams.front()->backgroundColor);
  std::vector<Drawable*> order = drawables_;
  // Sequence numbers are unique among added drawables, so the order is complete and a plain sort
  // repeats it each frame.
  std::sort(order.begin(), order.end(), [](Drawable* a, Drawable* b) {
    if (a->sortingOrder() != b->sortingOrder()) return a->sortingOrder() < b->sortingOrder();
    return a->drawSequence < b->drawSequence;
  });
  for (Camera* cam : cams) DrawWorld(*cam, order);
  engine_.ui().Draw(*this);
  // Headless there is nothing to present; the frame stays in surface_ for SavePng.
  if (window_) SDL_RenderPresent(renderer_);
}

bool Renderer::SavePng(const std::string& path, std::string& error) {
  if (!renderer_) return error = "nothing has been drawn", false;
  SDL_Surface* shot = surface_;
  bool owned = false;
  if (!shot) {
    // With a window surface_ is null, so the pixels are read back into a temporary surface, freed
    // below.
    shot = SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_RGBA32);
    if (!shot || SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, shot->pixels,
                                      shot->pitch) != 0) {
      if (shot) SDL_FreeSurface(shot);
      return error = std::string("cannot read the frame: ") + SDL_GetError(), false;
    }
    owned = true;
  } else {
    // SDL queues draw calls, so they are flushed into the surface before it is saved.
    SDL_RenderFlush(renderer_);
  }
  int rc = IMG_SavePNG(shot, path.c_str());
  if (owned) SDL_FreeSurface(shot);
  if (rc != 0) return error = path + ": " + IMG_GetError(), false;
  return true;
}

}  // namespace engine

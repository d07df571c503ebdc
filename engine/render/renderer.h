#pragma once
// The drawing backend (SDL2 behind the seam): a window, or an offscreen
// software surface for screenshots without a display. It rasterises SVG
// sprites at the size they are drawn (cached per size), draws textured quads
// and triangles, and draws the frame: every camera's world drawables in
// sorting order, then the UI.

#include "engine/core/math.h"
#include "engine/render/opaque_band.h"
#include "engine/render/text_rasterizer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

struct SDL_Color;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Vertex;
struct SDL_Window;

namespace engine {

class Engine;
class Camera;
class Drawable;

class Texture {
 public:
  Texture(SDL_Texture* t, int w, int h, bool opaque = false, OpaqueBand band = {})
      : texture_(t), width_(w), height_(h), opaque_(opaque), band_(band) {}
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;
  SDL_Texture* sdl() const { return texture_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Every pixel is fully opaque: drawn untinted, it needs no blending.
  bool opaque() const { return opaque_; }
  // Rows opaque from edge to edge (all of them when the image is opaque).
  OpaqueBand opaqueBand() const { return opaque_ ? OpaqueBand{0, 1} : band_; }
  // Blends only when the draw needs it; a copy that replaces what lies
  // below costs the rasteriser far less than one that mixes with it.
  void UseBlending(bool blend);

 private:
  SDL_Texture* texture_;
  int width_, height_;
  bool opaque_;
  OpaqueBand band_;
  bool blending_ = true;
};
using TextureRef = std::shared_ptr<Texture>;

// Screen-space corners of a quad: the images of the texture's top-left,
// top-right, bottom-right and bottom-left corners.
struct Quad {
  Vec2 p[4];
};
struct UvRect {
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};
struct Vertex {
  Vec2 position;  // screen pixels
  Color color;
  Vec2 uv;
};

class Renderer {
 public:
  Renderer(Engine& engine, bool headless, int width, int height);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Opens the window (or the offscreen surface when headless); false with
  // `error` set when it cannot. Drawing before Open() opens on demand.
  bool Open(std::string& error);
  bool isOpen() const { return renderer_ != nullptr; }
  // Whether presenting a frame waits for the display's refresh.
  bool vsync() const { return vsync_; }
  SDL_Window* window() const { return window_; }
  // Window pixels; the headless surface has the size given at construction.
  Vec2 screenSize() const { return {static_cast<float>(width_), static_cast<float>(height_)}; }
  void OnWindowResized(int width, int height);

  // Natural size of a sprite in pixels (100 pixels are one world unit).
  Vec2 SpriteSize(const std::string& sprite);
  // The sprite rasterised for drawing about `pixelWidth` x `pixelHeight`.
  TextureRef Sprite(const std::string& sprite, float pixelWidth, float pixelHeight);
  // Alpha (0..255) of the sprite at a point in 0..1 texture space, for hit tests.
  int SpriteAlphaAt(const std::string& sprite, Vec2 uv);
  TextureRef Text(std::string_view utf8, const TextStyle& style);
  TextRasterizer& text();

  void Clear(Color c);
  void DrawQuad(const TextureRef& texture, const Quad& quad, Color tint, UvRect uv = {});
  void FillQuad(const Quad& quad, Color color);
  void DrawTriangles(const TextureRef& texture, const std::vector<Vertex>& vertices);
  void SetClip(const Rect& screen);
  void ClearClip();

  // Cameras, world drawables, UI; then shows the frame.
  void DrawFrame();
  bool SavePng(const std::string& path, std::string& error);

  void Add(Drawable& d);
  void Remove(Drawable& d);
  void AddCamera(Camera& c);
  void RemoveCamera(Camera& c);
  Camera* mainCamera() const;
  // Whether any camera sees the bounds (or a wrapped copy of them).
  bool VisibleToAnyCamera(const Rect& bounds) const;

 private:
  struct SvgSource {
    std::string text;
    Vec2 size;
  };
  const SvgSource* LoadSvg(const std::string& sprite);
  // The project's icon on the window.
  void SetWindowIcon();
  SDL_Surface* RasteriseSvg(const SvgSource& svg, int w, int h);
  void EvictOldTextures();
  // A texture for an image (opaque ones sample unfiltered).
  TextureRef MakeTexture(SDL_Surface* image, int w, int h, bool opaque, OpaqueBand band);
  // Cuts an upright quad off at the floor; false when it lies wholly below.
  bool TrimToFloor(Quad& q, UvRect& uv) const;
  // Every visible drawable of the camera, each drawn only above the rows
  // that the opaque parts of those drawn after it will cover.
  void DrawWorld(Camera& camera, const std::vector<Drawable*>& order);

  Engine& engine_;
  bool headless_;
  int width_, height_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Surface* surface_ = nullptr;
  bool vsync_ = false;
  std::map<std::string, SvgSource, std::less<>> svgs_;
  struct CachedTexture {
    TextureRef texture;
    uint64_t lastUsed = 0;
  };
  // Sprites by name and rasterised size; texts by their style and string.
  using SpriteKey = std::tuple<std::string, int, int>;
  struct SpriteKeyLess {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      std::string_view an = std::get<0>(a), bn = std::get<0>(b);
      if (an != bn) return an < bn;
      if (std::get<1>(a) != std::get<1>(b)) return std::get<1>(a) < std::get<1>(b);
      return std::get<2>(a) < std::get<2>(b);
    }
  };
  std::map<SpriteKey, CachedTexture, SpriteKeyLess> sprites_;
  std::map<std::string, CachedTexture, std::less<>> textures_;
  std::map<std::string, std::pair<int, std::vector<uint8_t>>, std::less<>> alphaMaps_;
  std::unique_ptr<TextRasterizer> text_;
  std::vector<Drawable*> drawables_;
  std::vector<Camera*> cameras_;
  // Rows from here down are covered by what the frame draws later.
  float floor_ = 1e9f;
  std::vector<SDL_Vertex> geometry_;
  uint64_t nextSequence_ = 1;
  uint64_t frame_ = 0;
};

}  // namespace engine

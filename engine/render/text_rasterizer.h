#pragma once
// Text to pixels with a font fallback chain and HarfBuzz shaping.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class TextAlign { Left, Center, Right };

struct TextStyle {
  float pixelSize = 32;      // nominal size in pixels
  bool bold = false;
  TextAlign align = TextAlign::Center;
  int maxWidth = 0;          // wrap lines wider than this (px); 0 = never wrap
  int maxHeight = 0;         // with shrinkToFit: shrink until the block fits (px); 0 = no limit
  bool shrinkToFit = false;  // lower pixelSize (not below 40%) until the block fits maxWidth x maxHeight
  float lineSpacing = 1.0f;
};

struct TextImage {  // white glyphs; alpha is coverage
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // SDL_PIXELFORMAT_RGBA32 byte order (R,G,B,A in memory), row-major
};

class TextRasterizer {  // not thread-safe; one per renderer
 public:
  explicit TextRasterizer(const std::string& fontsListPath);  // assets/fonts/fonts.json
  ~TextRasterizer();
  bool ok() const;
  TextImage Render(std::string_view utf8, const TextStyle& style);  // "\n" breaks lines
  bool Covers(char32_t codepoint) const;
  std::vector<char32_t> MissingGlyphs(std::string_view utf8) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine

#pragma once
// Text to pixels for every language the game speaks: a fallback chain of
// fonts (Latin and Cyrillic, Chinese and Japanese, Devanagari), each run shaped
// by HarfBuzz with its script, word wrapping across runs, shrink to fit.
// The header stays free of SDL so UI code can hold a rasterizer.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class FontChain;

enum class TextAlign { Left, Center, Right };

struct TextStyle {
  float pixelSize = 32;  // nominal size in pixels
  bool bold = false;
  TextAlign align = TextAlign::Center;
  int maxWidth = 0;   // wrap lines wider than this (px); 0 = never wrap
  int maxHeight = 0;  // with shrinkToFit: shrink until the block fits (px); 0 = no limit
  bool shrinkToFit =
      false;  // lower pixelSize (not below 40%) until the block fits maxWidth x maxHeight
  float lineSpacing = 1.0f;
  bool operator==(const TextStyle&) const = default;
};

struct TextImage {  // white glyphs; alpha is coverage
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // SDL_PIXELFORMAT_RGBA32 byte order (R,G,B,A in memory), row-major
};

// Not thread-safe; one per renderer. Rendering costs a shaping pass per run:
// callers keep the image until the text or style changes.
class TextRasterizer {
 public:
  explicit TextRasterizer(const std::string& fontsListPath);  // assets/fonts/fonts.json
  ~TextRasterizer();
  TextRasterizer(const TextRasterizer&) = delete;
  TextRasterizer& operator=(const TextRasterizer&) = delete;

  bool ok() const;  // at least the first font of the chain opened

  // "\n" breaks lines. Invalid UTF-8 shows as U+FFFD, other control characters
  // are dropped, spaces at line ends do not count. The image is as wide as its
  // widest line; `align` places the other lines. Text with nothing to draw
  // gives a 0x0 image.
  TextImage Render(std::string_view utf8, const TextStyle& style);

  bool Covers(char32_t codepoint) const;  // some font of the chain provides it
  // Characters of the text (line breaks aside) that no font provides, each once.
  std::vector<char32_t> MissingGlyphs(std::string_view utf8) const;

 private:
  std::unique_ptr<FontChain> fonts_;
};

}  // namespace engine

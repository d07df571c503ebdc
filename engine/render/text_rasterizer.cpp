/*
 * Turns UTF-8 text into one white image whose alpha is the glyphs' coverage. Render splits the
 * text with Paragraphs, lays it out through LayOutText, trying smaller sizes if asked to shrink,
 * then blends each run's alpha in at its place on the baseline. MissingGlyphs skips the characters
 * that Paragraphs turns into breaks or spaces or drops, so the two must change together.
 */
#include "engine/render/text_rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/utf8.h"
#include "engine/render/font_chain.h"
#include "engine/render/text_layout.h"

namespace engine {

namespace {

constexpr size_t kMaxCodepoints = 16384;  // longer input is cut: wrapping is quadratic per line
constexpr int kMaxPixelSize = 512;
constexpr int kMaxImageSide = 4096;
constexpr float kMinShrink = 0.4f;
constexpr float kShrinkStep = 0.92f;

// '\r' counts as dropped here too, so Paragraphs has to turn it into a break before asking.
bool IsDropped(char32_t cp) {
  return (cp < 0x20 && cp != U'\n' && cp != U'\t') || (cp >= 0x7F && cp < 0xA0) || cp == 0xFEFF;
}

bool IsLineBreak(char32_t cp) {
  return cp == U'\n' || cp == 0x2028 || cp == 0x2029;
}

// Lines of the text, tabs as spaces, "\r\n" and lone "\r" as line breaks,
// other controls gone.
std::vector<std::u32string> Paragraphs(std::string_view utf8) {
  std::u32string text = utf8::Decode(utf8);
  // Cut after decoding, so the limit cannot split a UTF-8 sequence.
  if (text.size() > kMaxCodepoints) text.resize(kMaxCodepoints);
  // Starts with one paragraph, so empty text gives one empty line, and "a\r\nb\rc" gives three
  // lines.
  std::vector<std::u32string> paragraphs(1);
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp == U'\r') {
      if (i + 1 < text.size() && text[i + 1] == U'\n') continue;
      cp = U'\n';
    }
    if (IsLineBreak(cp)) {
      paragraphs.emplace_back();
    } else if (cp == U'\t') {
      paragraphs.back() += U' ';
    } else if (!IsDropped(cp)) {
      paragraphs.back() += cp;
    }
  }
  return paragraphs;
}

bool Fits(const TextLayout& layout, const TextStyle& style) {
  return !layout.overflow && (style.maxWidth <= 0 || layout.width <= style.maxWidth) &&
         (style.maxHeight <= 0 || layout.height <= style.maxHeight);
}

// Copied as bytes so that the order in memory is R, G, B, A whatever the machine's endianness.
uint32_t WhitePixel(uint8_t alpha) {
  const uint8_t bytes[4] = {255, 255, 255, alpha};
  uint32_t pixel;
  std::memcpy(&pixel, bytes, sizeof pixel);
  return pixel;
}

}  // namespace

TextRasterizer::TextRasterizer(const std::string& fontsListPath)
    : fonts_(std::make_unique<FontChain>(fontsListPath)) {}

// Defined here because unique_ptr needs the complete FontChain to delete it, and the header only
// declares it.
TextRasterizer::~TextRasterizer() = default;

bool TextRasterizer::ok() const {
  return fonts_->ok();
}

bool TextRasterizer::Covers(char32_t codepoint) const {
  return fonts_->FirstProviding(codepoint) >= 0;
}

std::vector<char32_t> TextRasterizer::MissingGlyphs(std::string_view utf8) const {
  std::vector<char32_t> missing;
  for (char32_t cp : utf8::Decode(utf8)) {
    if (IsLineBreak(cp) || cp == U'\r' || cp == U'\t' || IsDropped(cp)) continue;
    if (!Covers(cp) && std::find(missing.begin(), missing.end(), cp) == missing.end()) {
      missing.push_back(cp);
    }
  }
  return missing;
}

TextImage TextRasterizer::Render(std::string_view utf8, const TextStyle& style) {
  if (!fonts_->ok()) return {};
  const std::vector<std::u32string> paragraphs = Paragraphs(utf8);

  LayoutRequest request;
  request.bold = style.bold;
  request.maxWidth = std::max(0, style.maxWidth);
  // Checked for finiteness first, as std::clamp would let a NaN through.
  request.lineSpacing =
      std::isfinite(style.lineSpacing) ? std::clamp(style.lineSpacing, 0.1f, 10.f) : 1.0f;
  const float nominal = std::isfinite(style.pixelSize) ? style.pixelSize : TextStyle{}.pixelSize;
  request.pixelSize = std::clamp(static_cast<int>(std::lround(nominal)), 1, kMaxPixelSize);

  TextLayout layout;
  const bool shrink = style.shrinkToFit && (style.maxWidth > 0 || style.maxHeight > 0);
  if (!shrink) {
    layout = LayOutText(*fonts_, paragraphs, request);
  } else {
    // Whole words at each smaller size first; cut words only at the smallest.
    const int smallest = std::max(1, static_cast<int>(std::ceil(request.pixelSize * kMinShrink)));
    request.splitWords = false;
    for (;;) {
      layout = LayOutText(*fonts_, paragraphs, request);
      if (Fits(layout, style)) break;
      if (request.pixelSize <= smallest) {
        // This last layout is kept even if it does not fit, so the block can still exceed
        // maxHeight.
        request.splitWords = true;
        layout = LayOutText(*fonts_, paragraphs, request);
        break;
      }
      // The size falls on every pass, so the loop ends: 32 goes to 29, 26, 23, 21, 19, 17, 15 and
      // then 13, the smallest, from 32 * 0.4 = 12.8 rounded up.
      request.pixelSize = std::max(
          smallest, std::min(request.pixelSize - 1,
                             static_cast<int>(std::floor(request.pixelSize * kShrinkStep))));
    }
  }
  if (layout.width <= 0 || layout.height <= 0) return {};

  TextImage image;
  image.width = std::min(layout.width, kMaxImageSide);
  image.height = std::min(layout.height, kMaxImageSide);
  // Empty pixels are white with zero alpha, so filtering at a glyph's edge does not mix in a dark
  // colour.
  image.pixels.assign(static_cast<size_t>(image.width) * image.height, WhitePixel(0));
  for (const LaidLine& line : layout.lines) {
    int left = 0;
    // In a block 200 wide, a line of 150 starts at 25 when centred and at 50 when set right.
    if (style.align == TextAlign::Center) left = (layout.width - line.width) / 2;
    if (style.align == TextAlign::Right) left = layout.width - line.width;
    for (const PlacedRun& run : line.runs) {
      const AlphaImage glyphs =
          fonts_->Render(run.font, request.pixelSize, request.bold, run.script, run.utf8);
      // Each run is raised by its own font's ascent, so runs of different fonts share the
      // baseline: baseline 40 and ascent 30 put the top at row 10.
      const int top =
          line.baseline - fonts_->Metrics(run.font, request.pixelSize, request.bold).ascent;
      const int x0 = left + run.x;
      for (int y = 0; y < glyphs.height; ++y) {
        const int py = top + y;
        if (py < 0 || py >= image.height) continue;
        for (int x = 0; x < glyphs.width; ++x) {
          const int px = x0 + x;
          if (px < 0 || px >= image.width) continue;
          const uint8_t src = glyphs.alpha[static_cast<size_t>(y) * glyphs.width + x];
          if (src == 0) continue;
          uint32_t& pixel = image.pixels[static_cast<size_t>(py) * image.width + px];
          // Coverage 128 over 128 gives 128 + 128 * 127 / 255 = 191, and the sum cannot pass 255.
          uint8_t bytes[4];
          std::memcpy(bytes, &pixel, sizeof bytes);
          // Overlapping runs (a mark past its run's edge) add up like paint.
          bytes[3] = static_cast<uint8_t>(bytes[3] + src * (255 - bytes[3]) / 255);
          std::memcpy(&pixel, bytes, sizeof pixel);
        }
      }
    }
  }
  return image;
}

}  // namespace engine

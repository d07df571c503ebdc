#pragma once
// The fonts of a fallback chain, opened from the list in assets/fonts/fonts.json,
// and shaped rendering of one run in one of them. SDL_ttf stays inside.
//
// fonts.json: {"fonts": [{"name": "DejaVuSans", "regular": PATHS, "bold": PATHS}, ...]}
// where PATHS is a path or a list of candidate paths (the first that exists is
// used; relative paths start at the list's folder) and "bold" is optional
// (without it the regular face is emboldened). An optional "scale" (0.5 to 2)
// draws that font larger or smaller than the requested size, so that scripts
// whose letters are drawn small in their font match the others.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/text_runs.h"

namespace engine {

struct FontMetrics {
  int ascent = 0;   // pixels above the baseline
  int descent = 0;  // pixels below the baseline
  int lineGap = 0;  // extra space the font asks for between lines
};

// Coverage of one run: 0 transparent .. 255 opaque, row-major.
struct AlphaImage {
  int width = 0, height = 0;
  std::vector<uint8_t> alpha;
};

class FontChain : public GlyphCoverage {
 public:
  // Problems (missing list, bad entry, unreadable font) are logged; the fonts
  // that open are used.
  explicit FontChain(const std::string& fontsListPath);
  ~FontChain() override;
  FontChain(const FontChain&) = delete;
  FontChain& operator=(const FontChain&) = delete;

  bool ok() const;  // the first font of the chain opened
  int FontCount() const override;
  bool Provides(int font, char32_t codepoint) const override;
  const std::string& Name(int font) const;

  // `scriptTag` is an ISO 15924 tag ("Deva", "Latn", "Zyyy") that selects how
  // HarfBuzz shapes the run. Sizes are pixels per em.
  FontMetrics Metrics(int font, int pixelSize, bool bold);
  int Measure(int font, int pixelSize, bool bold, std::string_view scriptTag,
              std::string_view utf8);
  AlphaImage Render(int font, int pixelSize, bool bold, std::string_view scriptTag,
                    std::string_view utf8);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine

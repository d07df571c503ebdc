#pragma once
// Lines and runs of a text block at one size: word wrapping across runs of
// different fonts, then the baseline of each line.

#include <string>
#include <vector>

#include "engine/render/font_chain.h"

namespace engine {

struct PlacedRun {
  int font = 0;
  std::string script;  // ISO 15924 tag
  std::string utf8;
  int x = 0;  // from the line's left edge
};

struct LaidLine {
  std::vector<PlacedRun> runs;
  int width = 0;
  int baseline = 0;  // from the block's top
};

struct TextLayout {
  std::vector<LaidLine> lines;
  int width = 0, height = 0;
  bool overflow = false;  // a word wider than maxWidth was left whole
};

struct LayoutRequest {
  int pixelSize = 32;
  bool bold = false;
  int maxWidth = 0;        // 0: lines end only at paragraph ends
  bool splitWords = true;  // a word wider than maxWidth is cut between clusters
  float lineSpacing = 1.0f;
};

// `paragraphs` are the text's lines without control characters.
TextLayout LayOutText(FontChain& fonts, const std::vector<std::u32string>& paragraphs,
                      const LayoutRequest& request);

}  // namespace engine

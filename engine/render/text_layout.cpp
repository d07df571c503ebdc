/*
 * Breaks paragraphs into lines within a width limit and stacks those lines into a block.
 * LayOutText passes each paragraph to WrapParagraph, which measures candidate lines with
 * LineBuilder and has it build the chosen one. A second pass sets the baselines from top to
 * bottom, since each depends on the line above.
 */
#include "engine/render/text_layout.h"

#include <algorithm>
#include <cmath>

#include "engine/core/utf8.h"

namespace engine {

namespace {

class LineBuilder {
 public:
  LineBuilder(FontChain& fonts, const LayoutRequest& request) : fonts_(fonts), request_(request) {}

  // Width of text[begin, end) set on one line.
  int Width(std::u32string_view text) {
    // Split and measured as in Build, so a line gets the width it was accepted with.
    int width = 0;
    for (const TextRun& run : SplitRuns(text, fonts_)) {
      width += fonts_.Measure(run.font, request_.pixelSize, request_.bold, run.script.data(),
                              utf8::Encode(text.substr(run.begin, run.end - run.begin)));
    }
    return width;
  }

  // Each run starts where the width so far ends: runs 40 and 25 wide get x 0 and 40, and the line
  // is 65 wide.
  LaidLine Build(std::u32string_view text) {
    LaidLine line;
    for (const TextRun& run : SplitRuns(text, fonts_)) {
      PlacedRun placed{run.font, run.script.data(),
                       utf8::Encode(text.substr(run.begin, run.end - run.begin)), line.width};
      line.width +=
          fonts_.Measure(run.font, request_.pixelSize, request_.bold, placed.script, placed.utf8);
      line.runs.push_back(std::move(placed));
    }
    return line;
  }

  FontMetrics Metrics(const LaidLine& line) {
    // An empty line still takes the height of the chain's first font.
    if (line.runs.empty()) return fonts_.Metrics(0, request_.pixelSize, request_.bold);
    FontMetrics m;
    for (const PlacedRun& run : line.runs) {
      FontMetrics r = fonts_.Metrics(run.font, request_.pixelSize, request_.bold);
      m.ascent = std::max(m.ascent, r.ascent);
      m.descent = std::max(m.descent, r.descent);
      m.lineGap = std::max(m.lineGap, r.lineGap);
    }
    return m;
  }

 private:
  FontChain& fonts_;
  const LayoutRequest& request_;
};

size_t TrimEnd(std::u32string_view text, size_t begin, size_t end) {
  while (end > begin && IsSpace(text[end - 1])) --end;
  return end;
}

// Greedy wrapping: the longest run of whole words that fits, then the next line.
void WrapParagraph(LineBuilder& builder, std::u32string_view text, const LayoutRequest& request,
                   TextLayout& layout) {
  if (request.maxWidth <= 0) {
    layout.lines.push_back(builder.Build(text.substr(0, TrimEnd(text, 0, text.size()))));
    return;
  }
  size_t pos = 0;
  // The body runs once even for an empty paragraph, so a blank line still takes its place in the
  // block.
  do {
    size_t best = 0, firstBreak = text.size();
    for (size_t end = pos + 1; end <= text.size(); ++end) {
      if (end < text.size() && !IsBreakBefore(text, end)) continue;
      if (firstBreak == text.size()) firstBreak = end;
      // Spaces at the end do not count towards the width. For "to be or" the candidates end at 3,
      // 6 and 8; if "to be" fits and the whole does not, best is 6 and the next line starts at
      // "or".
      const size_t trimmed = TrimEnd(text, pos, end);
      if (builder.Width(text.substr(pos, trimmed - pos)) > request.maxWidth) break;
      best = end;
    }
    if (best == 0) {
      // The first word alone is too wide.
      best = firstBreak;
      if (request.splitWords) {
        // The first cluster is taken unmeasured, so each line moves forward even when the limit is
        // narrower than one cluster. With no boundary inside the word, fit stays 0 and the word is
        // left whole.
        size_t fit = 0;
        for (size_t end = pos + 1; end < firstBreak; ++end) {
          if (!IsClusterBoundary(text, end)) continue;
          if (fit != 0 && builder.Width(text.substr(pos, end - pos)) > request.maxWidth) break;
          fit = end;
        }
        if (fit != 0) best = fit;
      } else {
        layout.overflow = true;
      }
    }
    const size_t trimmed = TrimEnd(text, pos, best);
    layout.lines.push_back(builder.Build(text.substr(pos, trimmed - pos)));
    pos = best;
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
  } while (pos < text.size());
}

}  // namespace

TextLayout LayOutText(FontChain& fonts, const std::vector<std::u32string>& paragraphs,
                      const LayoutRequest& request) {
  TextLayout layout;
  LineBuilder builder(fonts, request);
  for (const std::u32string& paragraph : paragraphs) {
    WrapParagraph(builder, paragraph, request, layout);
  }
  FontMetrics previous;
  for (size_t i = 0; i < layout.lines.size(); ++i) {
    LaidLine& line = layout.lines[i];
    const FontMetrics m = builder.Metrics(line);
    if (i == 0) {
      line.baseline = m.ascent;
    } else {
      const int gap = std::max(previous.lineGap, m.lineGap);
      // Descent 8, gap 2 and ascent 30 give 40, or 60 at a spacing of 1.5. The minimum of 1 below
      // keeps baselines strictly descending the block.
      const float advance = static_cast<float>(previous.descent + gap + m.ascent);
      line.baseline = layout.lines[i - 1].baseline +
                      std::max(1, static_cast<int>(std::lround(advance * request.lineSpacing)));
    }
    layout.width = std::max(layout.width, line.width);
    // With tight spacing an earlier line can reach lower than the last one, hence the maximum.
    layout.height = std::max(layout.height, line.baseline + m.descent);
    previous = m;
  }
  return layout;
}

}  // namespace engine

/*
 * Finds the longest run of rows opaque from edge to edge, as fractions of the image's height, or
 * an empty band when there is none or the sizes do not fit.
 */
#include "engine/render/opaque_band.h"

#include <algorithm>

namespace engine {

OpaqueBand MeasureOpaqueBand(const std::vector<uint8_t>& alpha, int w, int h) {
  if (w <= 0 || h <= 0 || alpha.size() < static_cast<size_t>(w) * h) return {};
  std::vector<bool> opaque(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = alpha.data() + static_cast<size_t>(y) * w;
    opaque[static_cast<size_t>(y)] = std::all_of(row, row + w, [](uint8_t a) { return a == 255; });
  }
  int start = -1, bestStart = 0, bestEnd = 0;
  for (int y = 0; y < h; ++y) {
    // A row and both its neighbours (the image's edge counts as opaque).
    bool solid = opaque[static_cast<size_t>(y)] && (y == 0 || opaque[static_cast<size_t>(y - 1)]) &&
                 (y + 1 == h || opaque[static_cast<size_t>(y + 1)]);
    start = solid ? (start < 0 ? y : start) : -1;
    // The end is exclusive and the first of equal runs wins. With h = 8 and rows 3 to 7 opaque,
    // row 3 fails on row 2, so the band is 4/8 to 8/8.
    if (start >= 0 && y + 1 - start > bestEnd - bestStart) bestStart = start, bestEnd = y + 1;
  }
  return {static_cast<float>(bestStart) / h, static_cast<float>(bestEnd) / h};
}

}  // namespace engine

#pragma once
// What a rasterised image hides of the layers drawn before it: the widest
// band of rows that are opaque from edge to edge (the ground under the
// grass, the foot of the hills), measured once when the image is made.

#include <cstdint>
#include <vector>

namespace engine {

// In 0..1 texture space, v down; empty when v0 == v1.
struct OpaqueBand {
  float v0 = 0, v1 = 0;
  bool empty() const { return v1 <= v0; }
};

// `alpha` holds w x h values, row by row. A row counts as opaque only when
// the rows next to it are too, since filtering reads one texel beyond.
OpaqueBand MeasureOpaqueBand(const std::vector<uint8_t>& alpha, int w, int h);

}  // namespace engine

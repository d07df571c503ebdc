#include "services/protocol/relay/rendezvous.h"

namespace skyduel::relay {
namespace {

// FNV-1a over the bytes, then a finalizer that spreads every input bit over
// the whole word (FNV alone leaves similar names with similar weights).
uint64_t Fnv1a(uint64_t h, std::string_view bytes) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

}  // namespace

uint64_t RendezvousWeight(std::string_view node, std::string_view name) {
  // The node's length first (little-endian, whatever the machine), so no
  // two (node, name) pairs hash the same bytes.
  char length[8];
  for (size_t i = 0; i < sizeof length; ++i) length[i] = char(uint64_t(node.size()) >> (8 * i));
  uint64_t h = 0xcbf29ce484222325ull;
  h = Fnv1a(h, std::string_view(length, sizeof length));
  h = Fnv1a(h, node);
  h = Fnv1a(h, name);
  return Mix(h);
}

size_t RendezvousOwner(std::string_view name, std::span<const std::string> nodes) {
  size_t best = 0;
  uint64_t bestWeight = RendezvousWeight(nodes[0], name);
  for (size_t i = 1; i < nodes.size(); ++i) {
    const uint64_t w = RendezvousWeight(nodes[i], name);
    // Equal weights go to the smaller name, so the order of the list never matters.
    if (w > bestWeight || (w == bestWeight && nodes[i] < nodes[best])) {
      best = i;
      bestWeight = w;
    }
  }
  return best;
}

}  // namespace skyduel::relay

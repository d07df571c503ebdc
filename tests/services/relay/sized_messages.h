#pragma once
// Client messages of an exact encoded size, to probe the packet size limits.

#include <algorithm>
#include <functional>
#include <string>

#include "services/protocol/relay/codec.h"

namespace skyduel::relay {

// Calls `add(n)` with pieces of at least `smallest` and at most `largest`
// bytes until `rest` bytes are used.
inline void FillExactly(size_t rest, size_t smallest, size_t largest,
                        const std::function<void(size_t)>& add) {
  while (rest > 0) {
    size_t take = std::min(rest, largest);
    if (rest - take > 0 && rest - take < smallest) take -= smallest;
    add(take);
    rest -= take;
  }
}

// A call on `target` with string arguments of filler.
inline msg::Call CallOfSize(size_t size, ObjectId target = ObjectId::Scene(1)) {
  msg::Call call{target, 0, "SetLeftPlayerName", {}};
  FillExactly(size - Encode(call).size(), 3, 3 + kMaxStringArgLength,
              [&](size_t n) { call.args.emplace_back(std::string(n - 3, 'x')); });
  return call;
}

// States of objects of client 7.
inline msg::SendStates StatesOfSize(size_t size) {
  msg::SendStates states{42, {}};
  uint32_t serial = 1;
  FillExactly(size - Encode(states).size(), 10, 10 + kMaxStatePayload, [&](size_t n) {
    states.states.push_back({{7, serial++}, std::vector<uint8_t>(n - 10, 5)});
  });
  return states;
}

}  // namespace skyduel::relay

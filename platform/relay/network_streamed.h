#pragma once
// A component whose owner streams values to the other copies (the plane's
// health): written on the owner's copy at every send tick, read on each
// remote copy when the state arrives. Both sides read and write the same
// fields in the same order.

#include "services/protocol/relay/byte_io.h"

namespace platform {

class NetworkStreamed {
 public:
  virtual void WriteState(skyduel::relay::ByteWriter& out) = 0;
  // A short or broken state leaves `in` failed; keep what was read.
  virtual void ReadState(skyduel::relay::ByteReader& in) = 0;

 protected:
  ~NetworkStreamed() = default;
};

}  // namespace platform

// libFuzzer target: the request decoder must answer every input with a
// request or an error, never crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "services/protocol/cloud/message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::uint64_t id = 0;
  auto request = skyduel::cloud::DecodeRequest(text, id);
  if (request.ok() && request->id != id) __builtin_trap();
  auto answer = skyduel::cloud::DecodeServerMessage(text);
  (void)answer;
  return 0;
}

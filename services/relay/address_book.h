#pragma once
// Connections per client address, across all shards, so one machine cannot
// take every slot of the relay.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace skyduel::relay {

class AddressBook {
 public:
  // 0: no bound.
  explicit AddressBook(size_t maxPerAddress) : max_(maxPerAddress) {}

  // Thread-safe. Counts one more connection from `host`, unless it already
  // holds the most it may.
  bool Admit(uint32_t host);
  void Release(uint32_t host);
  size_t maxPerAddress() const { return max_; }

 private:
  const size_t max_;
  std::mutex mutex_;
  std::unordered_map<uint32_t, size_t> counts_;
};

}  // namespace skyduel::relay

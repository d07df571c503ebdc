/*
 * Counts open connections per client address under one mutex; each successful Admit needs one
 * Release, which erases the entry at zero so the map does not keep departed addresses.
 */
#include "services/relay/address_book.h"

namespace skyduel::relay {

bool AddressBook::Admit(uint32_t host) {
  if (max_ == 0) return true;
  std::lock_guard lock(mutex_);
  size_t& count = counts_[host];
  if (count >= max_) return false;
  ++count;
  return true;
}

void AddressBook::Release(uint32_t host) {
  if (max_ == 0) return;
  std::lock_guard lock(mutex_);
  auto it = counts_.find(host);
  if (it == counts_.end()) return;
  if (--it->second == 0) counts_.erase(it);
}

}  // namespace skyduel::relay

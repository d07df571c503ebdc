#include "services/cloud/session_registry.h"

namespace skyduel::cloud {

void SessionRegistry::Add(const std::string& sessionToken, std::int64_t expires,
                          std::weak_ptr<SessionHolder> holder) {
  std::lock_guard lock(mutex_);
  byToken_.emplace(sessionToken, Entry{expires, std::move(holder)});
}

void SessionRegistry::Remove(const std::string& sessionToken, const SessionHolder* holder) {
  std::lock_guard lock(mutex_);
  auto [from, to] = byToken_.equal_range(sessionToken);
  for (auto it = from; it != to;) {
    auto held = it->second.holder.lock();
    it = (!held || held.get() == holder) ? byToken_.erase(it) : std::next(it);
  }
}

void SessionRegistry::End(std::vector<std::pair<std::string, Entry>> ended, const char* why) {
  // Outside the lock: a holder that ends its session removes itself.
  for (auto& [token, entry] : ended)
    if (auto holder = entry.holder.lock()) holder->EndSession(token, why);
}

void SessionRegistry::Revoke(const std::string& sessionToken) {
  std::vector<std::pair<std::string, Entry>> ended;
  {
    std::lock_guard lock(mutex_);
    auto [from, to] = byToken_.equal_range(sessionToken);
    ended.assign(from, to);
    byToken_.erase(from, to);
  }
  End(std::move(ended), "signed out");
}

void SessionRegistry::ExpireUntil(std::int64_t now) {
  std::vector<std::pair<std::string, Entry>> ended;
  {
    std::lock_guard lock(mutex_);
    for (auto it = byToken_.begin(); it != byToken_.end();) {
      if (it->second.expires <= now || it->second.holder.expired()) {
        ended.emplace_back(*it);
        it = byToken_.erase(it);
      } else {
        ++it;
      }
    }
  }
  End(std::move(ended), "expired");
}

}  // namespace skyduel::cloud

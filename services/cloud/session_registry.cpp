/*
 * Keeps two indexes under one mutex: session token to its holders, and token hash to token. A hash
 * stays until the last entry of its token is erased. Ending a session first takes the entries out
 * under the lock, then tells the holders that are still alive.
 */
#include "services/cloud/session_registry.h"

#include "services/cloud/auth.h"

namespace skyduel::cloud {

void SessionRegistry::Add(const std::string& sessionToken, std::int64_t expires,
                          std::weak_ptr<SessionHolder> holder) {
  std::string hash = SessionTokenHash(sessionToken);
  std::lock_guard lock(mutex_);
  byToken_.emplace(sessionToken, Entry{expires, std::move(holder)});
  // Does nothing when another connection already holds the same session.
  tokenByHash_.emplace(std::move(hash), sessionToken);
}

void SessionRegistry::ForgetIfUnheld(const std::string& sessionToken) {
  if (byToken_.count(sessionToken)) return;
  tokenByHash_.erase(SessionTokenHash(sessionToken));
}

void SessionRegistry::Remove(const std::string& sessionToken, const SessionHolder* holder) {
  std::lock_guard lock(mutex_);
  auto [from, to] = byToken_.equal_range(sessionToken);
  for (auto it = from; it != to;) {
    auto held = it->second.holder.lock();
    // Dropping entries whose holder is gone also covers a holder that calls this from its
    // destructor, when its weak pointer no longer locks.
    it = (!held || held.get() == holder) ? byToken_.erase(it) : std::next(it);
  }
  ForgetIfUnheld(sessionToken);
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
    // Copied before the erase, which destroys the entries.
    ended.assign(from, to);
    byToken_.erase(from, to);
    ForgetIfUnheld(sessionToken);
  }
  End(std::move(ended), "signed out");
}

void SessionRegistry::RevokeHashed(const std::string& tokenHash) {
  std::string token;
  {
    std::lock_guard lock(mutex_);
    auto it = tokenByHash_.find(tokenHash);
    if (it == tokenByHash_.end()) return;
    // A copy, since the map entry may vanish once the lock is released. Revoke takes the same
    // non-recursive mutex, so it must run after this block; if the session went meanwhile, it
    // finds nothing to end.
    token = it->second;
  }
  Revoke(token);
}

void SessionRegistry::ExpireUntil(std::int64_t now) {
  std::vector<std::pair<std::string, Entry>> ended;
  {
    std::lock_guard lock(mutex_);
    for (auto it = byToken_.begin(); it != byToken_.end();) {
      // An entry with expires 100 ends at now 100, not only after it.
      if (it->second.expires <= now || it->second.holder.expired()) {
        ended.emplace_back(*it);
        it = byToken_.erase(it);
        // Reads the token from the copy, as the erased entry's key is gone.
        ForgetIfUnheld(ended.back().first);
      } else {
        ++it;
      }
    }
  }
  End(std::move(ended), "expired");
}

std::vector<std::string> SessionRegistry::HeldHashes() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> hashes;
  hashes.reserve(tokenByHash_.size());
  for (const auto& [hash, token] : tokenByHash_) hashes.push_back(hash);
  return hashes;
}

}  // namespace skyduel::cloud

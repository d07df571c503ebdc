#pragma once
// The connections signed in with each session, so that a sign-out or an
// expiry ends the session on every open connection at once, not only for
// the next sign-in; a sign-out on another node names the session by its
// hash. Thread-safe.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace skyduel::cloud {

// What a connection does when its session ends under it.
class SessionHolder {
 public:
  virtual ~SessionHolder() = default;
  virtual void EndSession(const std::string& sessionToken, const char* why) = 0;
};

class SessionRegistry {
 public:
  // `expires` in unix seconds.
  void Add(const std::string& sessionToken, std::int64_t expires,
           std::weak_ptr<SessionHolder> holder);
  void Remove(const std::string& sessionToken, const SessionHolder* holder);
  // Ends the session on every connection holding it.
  void Revoke(const std::string& sessionToken);
  // The same, for a session known by its hash (SessionTokenHash).
  void RevokeHashed(const std::string& tokenHash);
  // Ends every session that expired by `now`.
  void ExpireUntil(std::int64_t now);
  // The hashes of the sessions held now.
  std::vector<std::string> HeldHashes();

 private:
  struct Entry {
    std::int64_t expires = 0;
    std::weak_ptr<SessionHolder> holder;
  };
  void End(std::vector<std::pair<std::string, Entry>> ended, const char* why);
  // Caller holds the lock: forgets the hash of a token no entry holds now.
  void ForgetIfUnheld(const std::string& sessionToken);

  std::mutex mutex_;
  std::multimap<std::string, Entry> byToken_;
  std::map<std::string, std::string> tokenByHash_;  // of every token in byToken_
};

}  // namespace skyduel::cloud

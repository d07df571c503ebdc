#pragma once
// The connections signed in with each session, so that a sign-out or an
// expiry ends the session on every open connection at once, not only for
// the next sign-in. Thread-safe.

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
  // Ends every session that expired by `now`.
  void ExpireUntil(std::int64_t now);

 private:
  struct Entry {
    std::int64_t expires = 0;
    std::weak_ptr<SessionHolder> holder;
  };
  void End(std::vector<std::pair<std::string, Entry>> ended, const char* why);

  std::mutex mutex_;
  std::multimap<std::string, Entry> byToken_;
};

}  // namespace skyduel::cloud

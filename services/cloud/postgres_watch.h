#pragma once
// The node's ear on PostgreSQL: a connection of its own that LISTENs for
// other nodes' commits and sign-outs and passes them on from a thread of
// its own. A lost connection is made again with back-off, and `changed`
// is called once it is back, since notices sent meanwhile are gone.

#include <atomic>
#include <string>
#include <thread>

#include "services/cloud/storage.h"

namespace skyduel::cloud {

inline constexpr const char* kChangesChannel = "skyduel_changes";
inline constexpr const char* kSessionsChannel = "skyduel_sessions";

class PgWatch {
 public:
  PgWatch(std::string url, StorageEvents events);
  ~PgWatch();  // stops the thread
  PgWatch(const PgWatch&) = delete;
  PgWatch& operator=(const PgWatch&) = delete;

 private:
  void Run();
  // Waits up to `ms` for the stop signal; true when it came.
  bool Stopped(int ms);

  const std::string url_;
  const StorageEvents events_;
  int stopFd_ = -1;
  std::thread thread_;
};

}  // namespace skyduel::cloud

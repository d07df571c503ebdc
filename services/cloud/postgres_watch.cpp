/*
 * Runs one background thread that keeps a PostgreSQL connection listening on two channels and
 * hands what arrives to the caller's event callbacks. The outer loop connects, calls `changed`
 * with 0 because no exact revision is known then, and the inner loop waits on the socket and the
 * stop descriptor together. Callbacks run on this thread, so a slow one delays the notices behind
 * it.
 */
#include "services/cloud/postgres_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include <spdlog/spdlog.h>

#include "services/cloud/postgres_link.h"

namespace skyduel::cloud {

PgWatch::PgWatch(std::string url, StorageEvents events)
    : url_(std::move(url)), events_(std::move(events)) {
  stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = std::thread([this] { Run(); });
}

PgWatch::~PgWatch() {
  // The eventfd is never read, so once written it stays readable and each later wait in the thread
  // sees the stop. It is closed only after the join, since the thread polls it until then.
  std::uint64_t one = 1;
  (void)!::write(stopFd_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  ::close(stopFd_);
}

bool PgWatch::Stopped(int ms) {
  pollfd p{stopFd_, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
}

void PgWatch::Run() {
  int backoff = 100;
  while (true) {
    PgLink link(url_, std::string("LISTEN ") + kChangesChannel + "; LISTEN " + kSessionsChannel);
    if (!link.Open()) {
      if (Stopped(backoff)) return;
      backoff = std::min(backoff * 2, 5000);
      continue;
    }
    backoff = 100;
    // Whatever was committed while nobody listened is read now.
    if (events_.changed) events_.changed(0);
    PGconn* conn = link.Raw();
    while (true) {
      pollfd fds[2] = {{stopFd_, POLLIN, 0}, {PQsocket(conn), POLLIN, 0}};
      if (::poll(fds, 2, 1000) < 0 && errno != EINTR) break;
      if (fds[0].revents) return;
      if (!fds[1].revents) continue;
      if (!PQconsumeInput(conn)) break;
      while (PGnotify* n = PQnotifies(conn)) {
        const std::string_view channel = n->relname;
        if (channel == kChangesChannel && events_.changed)
          events_.changed(std::strtoull(n->extra, nullptr, 10));
        else if (channel == kSessionsChannel && events_.sessionEnded)
          events_.sessionEnded(n->extra);
        PQfreemem(n);
      }
    }
    spdlog::warn("lost the PostgreSQL connection that hears other nodes; making it again");
    if (Stopped(backoff)) return;
  }
}

}  // namespace skyduel::cloud

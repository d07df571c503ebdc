#pragma once
// The few pieces of a WebSocket client that a load generator needs to drive
// thousands of connections from a handful of threads: a blocking connect
// and upgrade that leaves the socket non-blocking, and client frames built
// ahead of time.

#include <string>

namespace skyduel::bench {

// A client text frame, final, masked with a zero key (which leaves the
// payload as it is); payloads up to 64 KB.
std::string Frame(const std::string& payload);

// Sends all of `data` on a blocking or non-blocking socket.
bool WriteAll(int fd, const std::string& data);

// Connects to 127.0.0.1:`port` and upgrades, blocking; -1 on failure. The
// socket is non-blocking afterwards.
int Open(int port);

}  // namespace skyduel::bench

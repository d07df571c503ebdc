/*
 * Opens WebSocket connections directly on POSIX sockets and builds the frames sent over them. A
 * connection is made and upgraded while its socket still blocks, with the request going out
 * through WriteAll, and only then turned non-blocking for the caller, who owns the descriptor.
 * Frames are plain strings, so they can be built early and joined together.
 */
#include "bench/cloud/raw_websocket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace skyduel::bench {

std::string Frame(const std::string& payload) {
  std::string f;
  f += '\x81';
  if (payload.size() < 126) {
    f += static_cast<char>(0x80 | payload.size());
  } else {
    // A length field of 126 announces two length bytes, high byte first: 300 becomes 0x01, 0x2c.
    f += static_cast<char>(0x80 | 126);
    f += static_cast<char>(payload.size() >> 8);
    f += static_cast<char>(payload.size() & 0xff);
  }
  f.append(4, '\0');
  return f + payload;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

int Open(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  const std::string upgrade =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  std::string reply;
  char buf[1024];
  if (!WriteAll(fd, upgrade)) return close(fd), -1;
  while (reply.find("\r\n\r\n") == std::string::npos) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return close(fd), -1;
    reply.append(buf, static_cast<size_t>(n));
  }
  if (reply.rfind("HTTP/1.1 101", 0) != 0) return close(fd), -1;
  // Must come last: the connect and the reply loop above rely on blocking calls.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

}  // namespace skyduel::bench

#pragma once
// A bare HTTP/1.1 GET over a loopback socket, for tests of admin listeners.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace skyduel::test {

struct HttpAnswer {
  int status = 0;  // 0: no answer (refused, closed or malformed)
  std::string headers;
  std::string body;
};

// `request` replaces the whole request text when given.
inline HttpAnswer HttpGet(std::uint16_t port, const std::string& target,
                          const std::string& request = {}) {
  HttpAnswer answer;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return answer;
  // Limits each receive to 10 seconds. A server that keeps the connection open costs that wait,
  // but what it sent is still parsed.
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return answer;
  }
  const std::string text =
      request.empty() ? "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" : request;
  (void)!::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  std::string all;
  char buf[4096];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) all.append(buf, static_cast<size_t>(n));
  ::close(fd);
  const auto end = all.find("\r\n\r\n");
  if (all.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return answer;
  // "HTTP/1.1 " is 9 characters, so "HTTP/1.1 404 Not Found" is read from the "4" and gives 404.
  answer.status = std::atoi(all.c_str() + 9);
  answer.headers = all.substr(0, end);
  answer.body = all.substr(end + 4);
  return answer;
}

}  // namespace skyduel::test

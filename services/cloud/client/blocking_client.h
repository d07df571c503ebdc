#pragma once
// One WebSocket to skyduel-cloud, used synchronously: send a request, wait
// for its answer; listener events that arrive meanwhile are kept in order.

#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include "services/protocol/cloud/message.h"

namespace skyduel::cloud {

class BlockingClient {
 public:
  // `url` is ws://HOST:PORT (a path after it is ignored). `from` is the
  // local address to connect from (tests play several machines through
  // 127.0.0.x); empty lets the system choose. `origin`, when set, is sent
  // as a browser would.
  struct Options {
    std::chrono::milliseconds timeout = std::chrono::seconds(10);
    std::string from;
    std::string origin;
  };
  static Result<std::unique_ptr<BlockingClient>> Connect(const std::string& url,
                                                         const Options& options);
  static Result<std::unique_ptr<BlockingClient>> Connect(const std::string& url) {
    return Connect(url, Options{});
  }
  ~BlockingClient();

  // The answer to one request; "unavailable" when the connection fails or
  // no answer comes in time.
  Result<ServerMessage> Call(Op op, Json fields,
                             std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // The answer's result, or its error.
  Result<Json> Ask(Op op, Json fields,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // Raw access for tests of malformed input.
  Status SendText(const std::string& text);
  Status SendBinary(const std::string& bytes);
  // The next message of any kind, events first if some are kept.
  Result<ServerMessage> Next(std::chrono::milliseconds timeout);
  // The next message as the server sent it, undecoded (load generators).
  Result<std::string> NextText(std::chrono::milliseconds timeout);
  // The next listener event.
  Result<ServerMessage> NextEvent(std::chrono::milliseconds timeout);
  // "CODE REASON" once the server closed the connection.
  std::string CloseReason() const;

  void Close();

 private:
  struct Impl;
  explicit BlockingClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::uint64_t nextId_ = 1;
  std::deque<ServerMessage> events_;
};

// Splits ws://HOST:PORT[/...] into host and port; false when malformed.
bool ParseCloudUrl(const std::string& url, std::string& host, std::string& port);

}  // namespace skyduel::cloud

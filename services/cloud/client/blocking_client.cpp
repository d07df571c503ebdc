/*
 * Drives an asynchronous WebSocket from the calling thread. Nothing runs in the background: the
 * io_context advances only while a method here connects, sends, receives or closes. Connect
 * resolves, connects, shakes hands and starts the first read; from then on each read puts its
 * message in the inbox and starts the next, and a failed read clears `open`. Call matches answers
 * to requests by id and sets events aside in `events_`, which Next and NextEvent empty before they
 * turn to the inbox.
 */
#include "services/cloud/client/blocking_client.h"

#include <algorithm>
#include <optional>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "services/protocol/cloud/error_kinds.h"

namespace skyduel::cloud {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// One read is always pending; what it brings waits in `inbox`, so that a
// wait that times out never cancels (and so never breaks) the stream.
struct BlockingClient::Impl {
  net::io_context io;
  websocket::stream<beast::tcp_stream> ws{io};
  beast::flat_buffer buffer;
  std::deque<std::string> inbox;
  bool open = false;

  // Each completion starts the next read and an error ends the chain for good, so Connect calls
  // this just once. Two reads at the same time are not allowed on one stream.
  void StartRead() {
    ws.async_read(buffer, [this](beast::error_code ec, std::size_t) {
      if (ec) {
        open = false;
        return;
      }
      inbox.push_back(beast::buffers_to_string(buffer.data()));
      buffer.consume(buffer.size());
      StartRead();
    });
  }

  // The next received text, or nothing on timeout or a closed stream.
  std::optional<std::string> Receive(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // Messages already in the inbox are handed out even after the connection closed. With a zero
    // timeout only the inbox is looked at, as the loop breaks before running a handler.
    while (inbox.empty() && open) {
      auto left = deadline - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) break;
      // An io_context that ran out of work stays stopped, and would return at once, until it is
      // restarted.
      io.restart();
      io.run_one_for(left);
    }
    if (inbox.empty()) return std::nullopt;
    std::string text = std::move(inbox.front());
    inbox.pop_front();
    return text;
  }

  beast::error_code Write(const std::string& data, bool text) {
    ws.text(text);
    bool done = false;
    beast::error_code result;
    ws.async_write(net::buffer(data), [&](beast::error_code ec, std::size_t) {
      result = ec;
      done = true;
    });
    // The handler that runs may be the pending read's, which fills the inbox, so one turn does not
    // mean the write is done. Staying in the loop also keeps `data`, `result` and `done` alive for
    // the write.
    while (!done) {
      io.restart();
      io.run_one();
    }
    return result;
  }

  // Runs one set-up step to completion or until the timeout.
  template <class Start>
  beast::error_code RunFor(std::chrono::milliseconds timeout, Start start) {
    beast::error_code result = net::error::timed_out;
    bool done = false;
    start([&](beast::error_code ec, auto&&...) {
      result = ec;
      done = true;
    });
    io.restart();
    io.run_for(timeout);
    if (!done) {
      // The handler refers to `result` and `done` on this stack frame, so the cancelled step must
      // finish before returning. The caller gets timed_out rather than the cancellation's own
      // error.
      beast::get_lowest_layer(ws).cancel();
      io.restart();
      io.run();
      return net::error::timed_out;
    }
    return result;
  }
};

bool ParseCloudUrl(const std::string& url, std::string& host, std::string& port) {
  std::string rest = url;
  if (rest.rfind("ws://", 0) == 0)
    rest = rest.substr(5);
  else if (rest.find("://") != std::string::npos)
    return false;
  auto slash = rest.find('/');
  if (slash != std::string::npos) rest = rest.substr(0, slash);
  // The last colon counts, since a bracketed IPv6 host has colons of its own.
  auto colon = rest.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == rest.size()) return false;
  host = rest.substr(0, colon);
  port = rest.substr(colon + 1);
  if (host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return true;
}

BlockingClient::BlockingClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
BlockingClient::~BlockingClient() {
  Close();
}

Result<std::unique_ptr<BlockingClient>> BlockingClient::Connect(const std::string& url,
                                                                const Options& options) {
  const auto timeout = options.timeout;
  std::string host, port;
  if (!ParseCloudUrl(url, host, port))
    return MakeError(kind::kBadRequest, "expected ws://HOST:PORT, got " + url);
  auto impl = std::make_unique<Impl>();
  tcp::resolver resolver(impl->io);
  beast::error_code ec;
  auto endpoints = resolver.resolve(host, port, ec);
  if (ec) return MakeError(kind::kUnavailable, "cannot resolve " + host + ": " + ec.message());
  if (endpoints.empty()) return MakeError(kind::kUnavailable, "no address for " + host);
  const tcp::endpoint target = *endpoints.begin();
  if (!options.from.empty()) {
    auto& socket = beast::get_lowest_layer(impl->ws).socket();
    auto local = net::ip::make_address(options.from, ec);
    // The socket must be open in the target's address family before it can be bound; port 0 lets
    // the system pick one.
    if (!ec) socket.open(target.protocol(), ec);
    if (!ec) socket.bind(tcp::endpoint(local, 0), ec);
    if (ec) return MakeError(kind::kUnavailable, "cannot connect from " + options.from);
  }
  // Connecting and the handshake each get the whole timeout: with the default 10 s they may take
  // up to 20 s together, besides the name lookup.
  ec = impl->RunFor(timeout, [&](auto handler) {
    beast::get_lowest_layer(impl->ws).async_connect(target, handler);
  });
  if (ec) return MakeError(kind::kUnavailable, "cannot connect to " + url + ": " + ec.message());
  impl->ws.read_message_max(64u << 20);
  beast::get_lowest_layer(impl->ws).socket().set_option(tcp::no_delay(true), ec);
  if (!options.origin.empty())
    impl->ws.set_option(websocket::stream_base::decorator(
        [origin = options.origin](websocket::request_type& r) { r.set("Origin", origin); }));
  ec = impl->RunFor(
      timeout, [&](auto handler) { impl->ws.async_handshake(host + ":" + port, "/", handler); });
  if (ec) return MakeError(kind::kUnavailable, "WebSocket handshake failed: " + ec.message());
  impl->open = true;
  impl->StartRead();
  return std::unique_ptr<BlockingClient>(new BlockingClient(std::move(impl)));
}

Status BlockingClient::SendText(const std::string& text) {
  if (!impl_->open) return MakeError(kind::kUnavailable, "connection closed");
  if (auto ec = impl_->Write(text, true)) return MakeError(kind::kUnavailable, ec.message());
  return Ok{};
}

Status BlockingClient::SendBinary(const std::string& bytes) {
  if (!impl_->open) return MakeError(kind::kUnavailable, "connection closed");
  if (auto ec = impl_->Write(bytes, false)) return MakeError(kind::kUnavailable, ec.message());
  return Ok{};
}

Result<ServerMessage> BlockingClient::Next(std::chrono::milliseconds timeout) {
  if (!events_.empty()) {
    ServerMessage m = std::move(events_.front());
    events_.pop_front();
    return m;
  }
  auto text = impl_->Receive(timeout);
  if (!text)
    return MakeError(kind::kUnavailable,
                     impl_->open ? "nothing received in time" : "connection closed");
  return DecodeServerMessage(*text);
}

Result<std::string> BlockingClient::NextText(std::chrono::milliseconds timeout) {
  // Events kept by Call are not returned here; they stay in `events_`.
  auto text = impl_->Receive(timeout);
  if (!text)
    return MakeError(kind::kUnavailable,
                     impl_->open ? "nothing received in time" : "connection closed");
  return std::move(*text);
}

Result<ServerMessage> BlockingClient::NextEvent(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return MakeError(kind::kUnavailable, "no event in time");
    auto m = Next(left);
    // Answers are dropped here, but errors and closing notices go back to the caller.
    if (!m || m->type != ServerMessage::Type::Answer) return m;
  }
}

Result<ServerMessage> BlockingClient::Call(Op op, Json fields, std::chrono::milliseconds timeout) {
  const std::uint64_t id = nextId_++;
  if (auto s = SendText(EncodeRequest(id, op, std::move(fields))); !s) return s.error();
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Even with no time left, this still takes what is already in the inbox.
    auto text = impl_->Receive(std::max(left, std::chrono::milliseconds(0)));
    if (!text)
      return MakeError(kind::kUnavailable, impl_->open ? "no answer in time" : "connection closed");
    auto m = DecodeServerMessage(*text);
    if (!m) return m.error();
    if (m->type == ServerMessage::Type::Closing) return MakeError(m->error.kind, m->error.message);
    if (m->type == ServerMessage::Type::Event) {
      events_.push_back(std::move(m).value());
      continue;
    }
    // Another id belongs to an earlier request, for instance a call that gave up: if request 5
    // timed out, request 6 drops its late answer and reads on.
    if (m->id == id) return m;
  }
}

Result<Json> BlockingClient::Ask(Op op, Json fields, std::chrono::milliseconds timeout) {
  auto m = Call(op, std::move(fields), timeout);
  if (!m) return m.error();
  if (!m->ok) return m->error;
  return m->result;
}

std::string BlockingClient::CloseReason() const {
  const auto& r = impl_->ws.reason();
  return std::to_string(r.code) + " " + std::string(r.reason.c_str());
}

void BlockingClient::Close() {
  if (!impl_ || !impl_->open) return;
  // Cleared first, so that the destructor's own call after an explicit Close returns at once.
  impl_->open = false;
  impl_->RunFor(std::chrono::seconds(2), [&](auto handler) {
    impl_->ws.async_close(websocket::close_code::normal, handler);
  });
}

}  // namespace skyduel::cloud

/*
 * Serves the operator's HTTP requests from one thread that runs an io_context. Start binds the
 * socket, queues the first accept and only then starts the thread; from there each accept queues
 * the next. An accepted connection becomes an Exchange, which lives just as long as a pending read
 * or write holds it and counts itself out of the shared `open` number when it dies. Stop ends the
 * thread before anything the exchanges refer to is destroyed.
 */
#include "services/admin/admin_listener.h"

#include <atomic>
#include <charconv>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace skyduel::admin {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// One request, one answer, then the connection closes.
class Exchange : public std::enable_shared_from_this<Exchange> {
 public:
  Exchange(tcp::socket socket, const Registry& registry, const Readiness& ready,
           std::atomic<std::size_t>& open)
      : stream_(std::move(socket)), registry_(registry), ready_(ready), open_(open) {}

  // Gives back the place that Accept took for this connection, whichever way the exchange ended.
  ~Exchange() { open_.fetch_sub(1); }

  // The deadline is set once, so reading the request and writing the answer share it. A request
  // that is too long, carries a body or comes too late ends in an error: no answer is sent, the
  // handler drops the last reference and the socket closes.
  void Run(std::chrono::seconds timeout) {
    parser_.header_limit(4096);
    parser_.body_limit(0);
    stream_.expires_after(timeout);
    http::async_read(stream_, buffer_, parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (!ec) self->Answer(self->parser_.get());
                     });
  }

 private:
  void Answer(const http::request<http::empty_body>& request) {
    // Shared, because async_write only refers to the message: the completion handler holds it
    // until the last byte is out.
    auto response = std::make_shared<http::response<http::string_body>>();
    response->version(request.version());
    response->keep_alive(false);
    const auto target = request.target();
    if (request.method() != http::verb::get) {
      Fill(*response, http::status::method_not_allowed, R"({"error":"only GET"})");
    } else if (target == "/metrics") {
      response->result(http::status::ok);
      response->set(http::field::content_type, "text/plain; version=0.0.4; charset=utf-8");
      response->body() = registry_.Exposition();
    } else if (target == "/ready") {
      // Runs on the listener's thread, so the callback must be fit to be called from there. Its
      // word goes into the JSON as it is and must need no escaping.
      const std::string status = ready_();
      Fill(*response, status == "ready" ? http::status::ok : http::status::service_unavailable,
           R"({"status":")" + status + R"("})");
    } else if (target == "/health") {
      Fill(*response, http::status::ok, R"({"status":"ok"})");
    } else {
      Fill(*response, http::status::not_found, R"({"error":"not found"})");
    }
    // Sets Content-Length from the body, so it comes after every branch has filled it.
    response->prepare_payload();
    http::async_write(stream_, *response,
                      [self = shared_from_this(), response](beast::error_code, std::size_t) {
                        beast::error_code ignored;
                        self->stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
                      });
  }

  static void Fill(http::response<http::string_body>& r, http::status status, std::string body) {
    r.result(status);
    r.set(http::field::content_type, "application/json");
    r.body() = std::move(body);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  http::request_parser<http::empty_body> parser_;
  const Registry& registry_;
  const Readiness& ready_;
  std::atomic<std::size_t>& open_;
};

}  // namespace

struct AdminListener::Impl {
  Impl(const Registry& r, Readiness ready, const AdminOptions& options)
      : registry(r), ready(std::move(ready)), options(options), acceptor(io) {}

  void Accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec == net::error::operation_aborted) return;
      // fetch_add returns the count before this connection: with a bound of 16 the sixteenth sees
      // 15 and is served, the seventeenth sees 16 and gives its place back at once.
      if (!ec) {
        // Beyond the bound a connection is closed unanswered.
        if (open.fetch_add(1) < options.maxConnections) {
          std::make_shared<Exchange>(std::move(socket), registry, ready, open)
              ->Run(options.requestTimeout);
        } else {
          open.fetch_sub(1);
          beast::error_code ignored;
          socket.close(ignored);
        }
      }
      Accept();
    });
  }

  const Registry& registry;
  const Readiness ready;
  const AdminOptions options;
  // Declared before `io`, so destroyed after it: exchanges still waiting die with the io_context,
  // and their destructors count down here.
  std::atomic<std::size_t> open{0};
  net::io_context io{1};
  tcp::acceptor acceptor;
  std::thread thread;
  std::string host;
  std::uint16_t port = 0;
  bool stopped = false;
};

AdminListener::AdminListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The thread has to be joined before Impl goes, since destroying a joinable std::thread terminates
// the process.
AdminListener::~AdminListener() {
  Stop();
}

Result<std::unique_ptr<AdminListener>> AdminListener::Start(const AdminOptions& options,
                                                            const Registry& registry,
                                                            Readiness ready) {
  auto impl = std::make_unique<Impl>(registry, std::move(ready), options);
  beast::error_code ec;
  // Takes numeric addresses only; a host name is an error here, as nothing is resolved.
  auto address = net::ip::make_address(options.host, ec);
  if (ec) return MakeError("bind-failed", "admin address '" + options.host + "': " + ec.message());
  tcp::endpoint endpoint(address, options.port);
  // Each step runs only if the one before succeeded, so `ec` keeps the first failure. Address
  // reuse must be set before bind to have an effect on it.
  impl->acceptor.open(endpoint.protocol(), ec);
  if (!ec) impl->acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) impl->acceptor.bind(endpoint, ec);
  if (!ec) impl->acceptor.listen(64, ec);
  if (ec)
    return MakeError("bind-failed", "cannot listen for the admin on " + options.host + ":" +
                                        std::to_string(options.port) + ": " + ec.message());
  impl->host = options.host;
  // Read back from the socket, since port 0 lets the system choose.
  impl->port = impl->acceptor.local_endpoint().port();
  // Queued before the thread starts: run() returns at once when there is no work.
  impl->Accept();
  impl->thread = std::thread([io = &impl->io] { io->run(); });
  return std::unique_ptr<AdminListener>(new AdminListener(std::move(impl)));
}

const std::string& AdminListener::Host() const {
  return impl_->host;
}

std::uint16_t AdminListener::Port() const {
  return impl_->port;
}

// Drops exchanges in progress instead of waiting for them. The acceptor is closed after the join,
// when no other thread uses it. Must not be called from the readiness callback, which runs on the
// thread being joined.
void AdminListener::Stop() {
  if (!impl_ || impl_->stopped) return;
  impl_->stopped = true;
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  beast::error_code ignored;
  impl_->acceptor.close(ignored);
}

Result<AdminOptions> ParseAdminAddress(std::string_view text) {
  // The last colon, because a bracketed V6 host has colons of its own.
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0)
    return MakeError("bad-address", "the admin address takes HOST:PORT");
  std::string_view host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  const std::string_view digits = text.substr(colon + 1);
  unsigned port = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // The whole text must be digits: a trailing letter leaves `end` short, and 70000 parses but
  // fails the range check.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || port > 65535)
    return MakeError("bad-address", "the admin port is a number from 0 to 65535");
  AdminOptions options;
  options.host = std::string(host);
  options.port = static_cast<std::uint16_t>(port);
  return options;
}

}  // namespace skyduel::admin

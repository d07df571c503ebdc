#include "services/cloud/server.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "services/cloud/store.h"
#include "services/protocol/cloud/error_kinds.h"
#include "services/protocol/cloud/limits.h"

namespace skyduel::cloud {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

class Registry;

class WebSocketSession : public Peer, public std::enable_shared_from_this<WebSocketSession> {
 public:
  WebSocketSession(tcp::socket&& socket, Service& service, Registry& registry, std::string address)
      : ws_(std::move(socket)),
        service_(service),
        registry_(registry),
        address_(std::move(address)) {}

  void Run(http::request<http::string_body> request);
  void Send(std::string message) override {
    net::post(ws_.get_executor(), [self = shared_from_this(), m = std::move(message)]() mutable {
      self->Enqueue(std::move(m));
    });
  }
  void Close(Error why) override {
    net::post(ws_.get_executor(),
              [self = shared_from_this(), why = std::move(why)] { self->CloseOnStrand(why); });
  }

 private:
  void OnAccept(beast::error_code ec);
  void DoRead() {
    ws_.async_read(buffer_,
                   beast::bind_front_handler(&WebSocketSession::OnRead, shared_from_this()));
  }
  void OnRead(beast::error_code ec, std::size_t bytes);
  void Enqueue(std::string message);
  void DoWrite() {
    ws_.text(true);
    ws_.async_write(net::buffer(queue_.front()),
                    beast::bind_front_handler(&WebSocketSession::OnWrite, shared_from_this()));
  }
  void OnWrite(beast::error_code ec, std::size_t bytes);
  void CloseOnStrand(const Error& why);
  void Finish();

  websocket::stream<beast::tcp_stream> ws_;
  Service& service_;
  Registry& registry_;
  const std::string address_;
  beast::flat_buffer buffer_;
  std::shared_ptr<ClientConnection> connection_;
  std::deque<std::string> queue_;
  std::size_t queuedBytes_ = 0;
  bool closing_ = false;
  bool finished_ = false;
  std::string closeKind_;
};

// Every open session, so that a shutdown can close them.
class Registry {
 public:
  void Add(const std::shared_ptr<WebSocketSession>& s) {
    std::lock_guard lock(mutex_);
    sessions_.insert(s);
  }
  void Remove(const std::shared_ptr<WebSocketSession>& s) {
    std::lock_guard lock(mutex_);
    sessions_.erase(s);
  }
  std::vector<std::shared_ptr<WebSocketSession>> Snapshot() {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<WebSocketSession>> out;
    for (const auto& w : sessions_)
      if (auto s = w.lock()) out.push_back(std::move(s));
    return out;
  }
  std::size_t Size() {
    std::lock_guard lock(mutex_);
    return sessions_.size();
  }
  std::atomic<std::size_t> open{0};  // TCP connections, upgraded or not

 private:
  std::mutex mutex_;
  std::set<std::weak_ptr<WebSocketSession>, std::owner_less<std::weak_ptr<WebSocketSession>>>
      sessions_;
};

void WebSocketSession::Run(http::request<http::string_body> request) {
  ws_.set_option(
      websocket::stream_base::timeout{std::chrono::seconds(30), std::chrono::seconds(300), true});
  ws_.read_message_max(kMaxMessageBytes);
  ws_.async_accept(request,
                   beast::bind_front_handler(&WebSocketSession::OnAccept, shared_from_this()));
}

void WebSocketSession::OnAccept(beast::error_code ec) {
  if (ec) {
    Finish();
    return;
  }
  registry_.Add(shared_from_this());
  spdlog::debug("connection from {} opened", address_);
  connection_ = std::make_shared<ClientConnection>(service_, weak_from_this(), address_);
  DoRead();
}

void WebSocketSession::OnRead(beast::error_code ec, std::size_t) {
  if (ec == websocket::error::message_too_big) {
    CloseOnStrand(MakeError(kind::kTooLarge, "message larger than the limit"));
    return;
  }
  if (ec) {
    Finish();
    return;
  }
  if (!closing_) {
    if (!ws_.got_text()) {
      connection_->OnMessage("\x01");  // binary frames count as malformed
    } else {
      auto data = buffer_.cdata();
      connection_->OnMessage(std::string_view(static_cast<const char*>(data.data()), data.size()));
    }
  }
  buffer_.consume(buffer_.size());
  DoRead();
}

void WebSocketSession::Enqueue(std::string message) {
  if (closing_ || finished_) return;
  queuedBytes_ += message.size();
  if (queuedBytes_ > service_.limits.maxQueuedBytes) {
    CloseOnStrand(MakeError(kind::kQueueFull, "the client does not read fast enough"));
    return;
  }
  queue_.push_back(std::move(message));
  if (queue_.size() == 1) DoWrite();
}

void WebSocketSession::OnWrite(beast::error_code ec, std::size_t) {
  if (ec) {
    Finish();
    return;
  }
  queuedBytes_ -= std::min(queuedBytes_, queue_.front().size());
  queue_.pop_front();
  if (!queue_.empty()) {
    DoWrite();
  } else if (closing_) {
    ws_.async_close(websocket::close_reason(websocket::close_code::policy_error, closeKind_),
                    [self = shared_from_this()](beast::error_code) { self->Finish(); });
  }
}

void WebSocketSession::CloseOnStrand(const Error& why) {
  if (closing_ || finished_) return;
  closing_ = true;
  closeKind_ = why.kind;
  spdlog::info("closing connection from {}: {} ({})", address_, why.kind, why.message);
  // Whatever waits behind the write in flight is dropped: the notice is last.
  while (queue_.size() > 1) queue_.pop_back();
  queue_.push_back(EncodeClosing(why));
  if (queue_.size() == 1) DoWrite();
}

void WebSocketSession::Finish() {
  if (finished_) return;
  finished_ = true;
  if (connection_) {
    spdlog::debug("connection from {} closed", address_);
    connection_->OnClosed();
  }
  registry_.Remove(shared_from_this());
  registry_.open.fetch_sub(1);
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).socket().close(ignored);
}

// Reads the first HTTP request: a WebSocket upgrade, or a health probe.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket&& socket, Service& service, Registry& registry)
      : stream_(std::move(socket)), service_(service), registry_(registry) {}

  void Run() {
    beast::error_code ec;
    auto endpoint = stream_.socket().remote_endpoint(ec);
    address_ = ec ? "?" : endpoint.address().to_string();
    parser_.header_limit(8 * 1024);
    parser_.body_limit(1024);
    stream_.expires_after(std::chrono::seconds(30));
    http::async_read(stream_, buffer_, parser_,
                     beast::bind_front_handler(&HttpSession::OnRead, shared_from_this()));
  }

 private:
  void OnRead(beast::error_code ec, std::size_t) {
    if (ec) {
      Done();
      return;
    }
    if (websocket::is_upgrade(parser_.get())) {
      stream_.expires_never();
      std::make_shared<WebSocketSession>(stream_.release_socket(), service_, registry_, address_)
          ->Run(parser_.release());
      return;
    }
    auto response = std::make_shared<http::response<http::string_body>>();
    const bool health = parser_.get().target() == "/health";
    response->result(health ? http::status::ok : http::status::not_found);
    response->set(http::field::content_type, "application/json");
    response->body() = health ? R"({"status":"ok"})" : R"({"error":"not found"})";
    response->keep_alive(false);
    response->prepare_payload();
    http::async_write(
        stream_, *response,
        [self = shared_from_this(), response](beast::error_code, std::size_t) { self->Done(); });
  }
  void Done() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    registry_.open.fetch_sub(1);
  }

  beast::tcp_stream stream_;
  Service& service_;
  Registry& registry_;
  beast::flat_buffer buffer_;
  http::request_parser<http::string_body> parser_;
  std::string address_;
};

class AsioExecutor final : public Executor {
 public:
  AsioExecutor(net::io_context& io, net::thread_pool& pool) : io_(io), pool_(pool) {}
  void Blocking(std::function<void()> work) override { net::post(pool_, std::move(work)); }
  void After(std::chrono::milliseconds delay, std::function<void()> work) override {
    if (delay.count() <= 0) {
      net::post(io_, std::move(work));
      return;
    }
    auto timer = std::make_shared<net::steady_timer>(io_, delay);
    timer->async_wait([timer, work = std::move(work)](beast::error_code) { work(); });
  }

 private:
  net::io_context& io_;
  net::thread_pool& pool_;
};

}  // namespace

struct Server::Impl {
  ServerOptions options;
  std::unique_ptr<Storage> storage;
  std::unique_ptr<Database> database;
  std::unique_ptr<Auth> auth;
  std::unique_ptr<Store> store;
  std::unique_ptr<GamesService> games;
  std::unique_ptr<net::thread_pool> pool;
  Registry registry;
  // Destroyed before the database: pending handlers own sessions, whose
  // connections unsubscribe from it.
  net::io_context io;
  std::unique_ptr<AsioExecutor> executor;
  std::unique_ptr<Service> service;
  std::unique_ptr<tcp::acceptor> acceptor;
  std::vector<std::thread> threads;
  std::string host;
  std::uint16_t port = 0;
  bool stopped = false;

  void Accept() {
    acceptor->async_accept(net::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
      if (ec == net::error::operation_aborted) return;
      if (!ec) {
        if (registry.open.load() >= options.maxConnections) {
          beast::error_code ignored;
          socket.close(ignored);
        } else {
          registry.open.fetch_add(1);
          // Answers and events are small: send each at once.
          beast::error_code ignored;
          socket.set_option(tcp::no_delay(true), ignored);
          std::make_shared<HttpSession>(std::move(socket), *service, registry)->Run();
        }
      } else if (ec == net::error::no_descriptors) {
        spdlog::warn("out of file descriptors; connection refused");
      }
      Accept();
    });
  }
};

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Server::~Server() {
  Stop();
}

const std::string& Server::Host() const {
  return impl_->host;
}
std::uint16_t Server::Port() const {
  return impl_->port;
}

Result<std::unique_ptr<Server>> Server::Start(ServerOptions options) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  auto storage = OpenStorage(options.db, options.dataDir, options.sync);
  if (!storage) return storage.error();
  impl->storage = std::move(storage).value();
  impl->database = std::make_unique<Database>(*impl->storage);
  if (auto s = impl->database->Open(); !s) return s.error();
  impl->auth = std::make_unique<Auth>(*impl->storage, options.auth);
  auto store = Store::Open(*impl->database, options.store, options.dataDir);
  if (!store) return store.error();
  impl->store = std::move(store).value();
  impl->games = std::make_unique<GamesService>(*impl->database, options.games);
  impl->pool = std::make_unique<net::thread_pool>(
      static_cast<std::size_t>(std::max(1, options.workerThreads)));
  impl->executor = std::make_unique<AsioExecutor>(impl->io, *impl->pool);
  impl->service = std::make_unique<Service>(
      Service{*impl->database, *impl->auth, *impl->executor, options.limits,
              !options.auth.devIssuerSecretKey.empty(), impl->store.get(), impl->games.get()});

  beast::error_code ec;
  auto address = net::ip::make_address(options.host, ec);
  if (ec)
    return MakeError(kind::kBadRequest, "cannot listen on '" + options.host + "': " + ec.message());
  impl->acceptor = std::make_unique<tcp::acceptor>(net::make_strand(impl->io));
  tcp::endpoint endpoint(address, options.port);
  impl->acceptor->open(endpoint.protocol(), ec);
  if (!ec) impl->acceptor->set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) impl->acceptor->bind(endpoint, ec);
  if (!ec) impl->acceptor->listen(net::socket_base::max_listen_connections, ec);
  if (ec)
    return MakeError(kind::kUnavailable, fmt::format("cannot listen on {}:{}: {}", options.host,
                                                     options.port, ec.message()));
  impl->host = options.host;
  impl->port = impl->acceptor->local_endpoint().port();

  net::post(*impl->pool, [storage = impl->storage.get()] {
    (void)storage->DeleteExpiredSessions(static_cast<std::int64_t>(std::time(nullptr)));
  });
  impl->Accept();
  int threads = options.networkThreads > 0
                    ? options.networkThreads
                    : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  for (int i = 0; i < threads; ++i) impl->threads.emplace_back([io = &impl->io] { io->run(); });
  spdlog::info(
      "serving on {}:{} with {} network threads; storage {} (sync {}); development issuer {}; "
      "operator key {}",
      impl->host, impl->port, threads, DescribeStorage(options.db, options.dataDir),
      options.sync == SyncMode::Full ? "full" : "normal",
      options.auth.devIssuerSecretKey.empty() ? "off" : "on",
      options.auth.operatorKey.empty() ? "none" : "set");
  return std::unique_ptr<Server>(new Server(std::move(impl)));
}

void Server::Stop() {
  if (!impl_ || impl_->stopped) return;
  impl_->stopped = true;
  net::post(impl_->acceptor->get_executor(), [a = impl_->acceptor.get()] {
    beast::error_code ignored;
    a->close(ignored);
  });
  impl_->pool->join();
  impl_->database->Stop();
  for (auto& s : impl_->registry.Snapshot())
    s->Close(MakeError(kind::kUnavailable, "the service is shutting down"));
  for (int i = 0; i < 100 && impl_->registry.Size() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  impl_->io.stop();
  for (auto& t : impl_->threads) t.join();
  impl_->threads.clear();
  spdlog::info("stopped; every accepted write is stored");
}

std::uint64_t RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  getrlimit(RLIMIT_NOFILE, &limit);
  return limit.rlim_cur;
}

}  // namespace skyduel::cloud

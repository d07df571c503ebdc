/*
 * Takes TCP connections, reads one HTTP request from each and either answers it or turns it into a
 * WebSocket session. The acceptor deals sockets out to several single-threaded io_contexts; an
 * HttpSession passes an upgraded socket to a WebSocketSession, which feeds messages to its
 * ClientConnection and queues the answers for sending. Registry holds the counts and byte totals
 * shared by the threads, and whichever session object ends a connection gives its count back.
 * Start builds the parts in order of dependence, StopWith takes them down step by step, and Drain
 * first waits for requests in flight.
 */
#include "services/cloud/server.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <deque>
#include <filesystem>
#include <map>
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

#include "services/cloud/cloud_metrics.h"
#include "services/cloud/coalescing_stream.h"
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

// Sign-outs on other nodes may have gone unheard while the notices were
// lost: the sessions held here that the storage no longer has end now.
void EndSessionsGoneFromStorage(Storage& storage, SessionRegistry& sessions) {
  for (const auto& hash : sessions.HeldHashes()) {
    auto found = storage.FindSession(hash);
    // A failed lookup says nothing about the session, so it is kept; it ends only when the storage
    // answered and has no such row.
    if (found && !found.value()) sessions.RevokeHashed(hash);
  }
}

class WebSocketSession;

// Every open connection: for a shutdown to close them, and for the bounds
// that hold for all connections together.
class Registry {
 public:
  explicit Registry(std::size_t maxPerAddress) : maxPerAddress_(maxPerAddress) {}

  void Add(const std::shared_ptr<WebSocketSession>& s) {
    std::lock_guard lock(mutex_);
    sessions_.insert(s);
  }
  void Remove(const std::shared_ptr<WebSocketSession>& s) {
    std::lock_guard lock(mutex_);
    sessions_.erase(s);
  }
  std::vector<std::shared_ptr<WebSocketSession>> Snapshot() {
    // Gives out owning pointers so that callers can work on the sessions without holding the lock;
    // Finish calls Remove, which takes the same mutex.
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
  // False when `address` holds its share of connections already.
  bool OpenFrom(const std::string& address) {
    std::lock_guard lock(mutex_);
    // The lookup creates an entry of 0 for a new address. With a limit of 0 that entry is erased
    // again, so refused addresses do not pile up in the map. With a limit of 2, the third
    // connection finds n at 2 and is refused without being counted.
    auto& n = perAddress_[address];
    if (n >= maxPerAddress_) {
      if (n == 0) perAddress_.erase(address);
      return false;
    }
    ++n;
    return true;
  }
  void ClosedFrom(const std::string& address) {
    std::lock_guard lock(mutex_);
    // Must be called once for each OpenFrom that returned true, and not for a refused one. The
    // entry goes with its last connection, which keeps the map to addresses now connected.
    auto it = perAddress_.find(address);
    if (it != perAddress_.end() && --it->second == 0) perAddress_.erase(it);
  }

  std::atomic<std::size_t> open{0};         // TCP connections, upgraded or not
  std::atomic<std::size_t> queuedBytes{0};  // waiting to be sent, on all connections

 private:
  const std::size_t maxPerAddress_;
  std::mutex mutex_;
  std::set<std::weak_ptr<WebSocketSession>, std::owner_less<std::weak_ptr<WebSocketSession>>>
      sessions_;
  std::map<std::string, std::size_t> perAddress_;
};

// One WebSocket. All its handlers run on the one thread of its io_context,
// so a request and its answer never change threads on the way.
class WebSocketSession : public Peer, public std::enable_shared_from_this<WebSocketSession> {
 public:
  WebSocketSession(tcp::socket&& socket, net::io_context& io, Service& service, Registry& registry,
                   std::string address)
      : ws_(std::move(socket)),
        io_(io),
        service_(service),
        registry_(registry),
        address_(std::move(address)) {}

  void Run(http::request<http::string_body> request, std::chrono::seconds handshakeTimeout);
  void Send(std::string message) override {
    // The session's state has no lock and belongs to its context's thread. A call from that thread
    // queues at once; from another thread the message is posted, with a shared pointer that keeps
    // the session alive until it runs.
    if (io_.get_executor().running_in_this_thread()) {
      Enqueue(std::move(message));
      return;
    }
    net::post(io_, [self = shared_from_this(), m = std::move(message)]() mutable {
      self->Enqueue(std::move(m));
    });
  }
  void Close(Error why) override {
    net::post(io_, [self = shared_from_this(), why = std::move(why)] { self->CloseNow(why); });
  }
  // Any thread, once registered (the connection is made before).
  void BeginDrain() { connection_->Drain(); }
  std::size_t InFlight() const { return connection_->InFlight(); }

 private:
  void OnAccept(beast::error_code ec);
  void DoRead() {
    // Beast allows one read at a time on a stream; `reading_` lets OnWrite see whether one is
    // pending before it starts another.
    reading_ = true;
    ws_.async_read(buffer_,
                   beast::bind_front_handler(&WebSocketSession::OnRead, shared_from_this()));
  }
  void OnRead(beast::error_code ec, std::size_t bytes);
  void Enqueue(std::string message);
  void DoWrite() {
    ws_.text(true);
    // The buffer refers to the front string without copying it. Appending further messages
    // meanwhile does not disturb it, since a deque's push_back leaves references to its elements
    // valid.
    ws_.async_write(net::buffer(queue_.front()),
                    beast::bind_front_handler(&WebSocketSession::OnWrite, shared_from_this()));
  }
  void OnWrite(beast::error_code ec, std::size_t bytes);
  void CloseNow(const Error& why);
  void Finish();
  void Dequeued(std::size_t bytes) {
    queuedBytes_ -= bytes;
    registry_.queuedBytes.fetch_sub(bytes);
  }

  websocket::stream<CoalescingStream<beast::tcp_stream>> ws_;
  net::io_context& io_;
  Service& service_;
  Registry& registry_;
  const std::string address_;
  beast::flat_buffer buffer_;
  std::shared_ptr<ClientConnection> connection_;
  // The front is the message being written. A non-empty queue means a write is in flight, which is
  // why only a push onto an empty queue calls DoWrite.
  std::deque<std::string> queue_;
  std::size_t queuedBytes_ = 0;
  bool reading_ = false;
  bool closing_ = false;
  bool finished_ = false;
  std::string closeKind_;
};

void WebSocketSession::Run(http::request<http::string_body> request,
                           std::chrono::seconds handshakeTimeout) {
  // Gives the upgrade its own deadline and drops a peer silent for 300 seconds. The last value
  // turns on keep-alive pings, so an idle client that answers them stays connected.
  ws_.set_option(
      websocket::stream_base::timeout{handshakeTimeout, std::chrono::seconds(300), true});
  ws_.read_message_max(kMaxMessageBytes);
  ws_.async_accept(request,
                   beast::bind_front_handler(&WebSocketSession::OnAccept, shared_from_this()));
}

void WebSocketSession::OnAccept(beast::error_code ec) {
  if (ec) {
    Finish();
    return;
  }
  // The connection gets a weak pointer back to the session that owns it, so the two do not keep
  // each other alive.
  connection_ = std::make_shared<ClientConnection>(service_, weak_from_this(), address_);
  registry_.Add(shared_from_this());
  spdlog::debug("connection from {} opened", address_);
  DoRead();
}

void WebSocketSession::OnRead(beast::error_code ec, std::size_t) {
  reading_ = false;
  if (ec == websocket::error::message_too_big) {
    CloseNow(MakeError(kind::kTooLarge, "message larger than the limit"));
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
  // async_read appends to the buffer, so the handled message is removed before the next read;
  // otherwise it would be seen again as the start of the next one.
  buffer_.consume(buffer_.size());
  // A client that does not take its answers is not read from: what it
  // sends waits in its own socket, not in our memory.
  if (!closing_ && !finished_ && queuedBytes_ < service_.limits.pauseReadingBytes) DoRead();
}

void WebSocketSession::Enqueue(std::string message) {
  if (closing_ || finished_) return;
  const std::size_t size = message.size();
  if (queuedBytes_ + size > service_.limits.maxQueuedBytes) {
    CloseNow(MakeError(kind::kQueueFull, "the client does not read fast enough"));
    return;
  }
  // When all connections together hold too much, one that is behind goes.
  if (!queue_.empty() &&
      registry_.queuedBytes.load() + size > service_.limits.maxTotalQueuedBytes) {
    CloseNow(MakeError(kind::kQueueFull, "the service holds too many unread answers"));
    return;
  }
  queuedBytes_ += size;
  registry_.queuedBytes.fetch_add(size);
  queue_.push_back(std::move(message));
  if (queue_.size() == 1) DoWrite();
}

void WebSocketSession::OnWrite(beast::error_code ec, std::size_t) {
  if (ec) {
    Finish();
    return;
  }
  // The closing notice is queued without being counted, so its size can exceed what is left.
  // Taking the smaller value keeps the unsigned counters from wrapping: with 0 counted and a
  // notice of 60 bytes, 0 is subtracted.
  Dequeued(std::min(queuedBytes_, queue_.front().size()));
  queue_.pop_front();
  if (!queue_.empty()) {
    DoWrite();
  } else if (closing_) {
    // Closing begins only once the notice has been written, so the client can read the reason
    // before the close frame.
    ws_.async_close(websocket::close_reason(websocket::close_code::policy_error, closeKind_),
                    [self = shared_from_this()](beast::error_code) { self->Finish(); });
    return;
  }
  // Reading resumes at half the level where it paused, so the session does not flip between the
  // two with each message. With a limit of 1000 it pauses at 1000 queued bytes and resumes below
  // 500.
  if (!reading_ && !closing_ && connection_ && queuedBytes_ < service_.limits.pauseReadingBytes / 2)
    DoRead();
}

void WebSocketSession::CloseNow(const Error& why) {
  if (closing_ || finished_) return;
  closing_ = true;
  closeKind_ = why.kind;
  spdlog::info("closing connection from {}: {} ({})", address_, why.kind, why.message);
  // Whatever waits behind the write in flight is dropped: the notice is last.
  while (queue_.size() > 1) {
    Dequeued(std::min(queuedBytes_, queue_.back().size()));
    queue_.pop_back();
  }
  // Left out of the byte counts and limits, so it is queued even when those limits are what ended
  // the connection. With a write in flight it waits for OnWrite; otherwise it is sent right away.
  queue_.push_back(EncodeClosing(why));
  if (queue_.size() == 1) DoWrite();
}

void WebSocketSession::Finish() {
  // Reads, writes and the close can each report the end of the same connection, so later calls
  // must do nothing: a second pass would lower the shared counts twice.
  if (finished_) return;
  finished_ = true;
  if (connection_) {
    spdlog::debug("connection from {} closed", address_);
    connection_->OnClosed();
  }
  Dequeued(queuedBytes_);
  queue_.clear();
  registry_.Remove(shared_from_this());
  registry_.ClosedFrom(address_);
  registry_.open.fetch_sub(1);
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).socket().close(ignored);
}

// Reads the first HTTP request: a WebSocket upgrade, or a health probe.
// A connection past its address's share only hears why.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket&& socket, net::io_context& io, Service& service, Registry& registry,
              const ServerOptions& options, std::string address, bool admitted)
      : stream_(std::move(socket)),
        io_(io),
        service_(service),
        registry_(registry),
        options_(options),
        address_(std::move(address)),
        admitted_(admitted) {}

  void Run() {
    parser_.header_limit(8 * 1024);
    parser_.body_limit(1024);
    // One refused is told at once or not at all: it must not hold a
    // descriptor for long.
    stream_.expires_after(admitted_ ? options_.handshakeTimeout : std::chrono::seconds(1));
    http::async_read(stream_, buffer_, parser_,
                     beast::bind_front_handler(&HttpSession::OnRead, shared_from_this()));
  }

 private:
  bool OriginAllowed(beast::string_view field) const {
    const std::string_view origin(field.data(), field.size());
    // Clients other than browsers commonly send no Origin, so its absence is accepted. A browser
    // page does send one and must match an entry exactly; with an empty list such pages are
    // refused.
    if (origin.empty()) return true;
    return std::find(options_.allowedOrigins.begin(), options_.allowedOrigins.end(), origin) !=
           options_.allowedOrigins.end();
  }

  void OnRead(beast::error_code ec, std::size_t) {
    if (ec) {
      Done();
      return;
    }
    const auto& request = parser_.get();
    if (!admitted_) {
      Respond(http::status::service_unavailable, R"({"error":"too many connections from here"})");
      return;
    }
    if (websocket::is_upgrade(request)) {
      if (!OriginAllowed(request[http::field::origin])) {
        spdlog::warn("refused a WebSocket from {} opened by a page of another origin", address_);
        Respond(http::status::forbidden, R"({"error":"origin not allowed"})");
        return;
      }
      // Beast's WebSocket stream keeps its own timeouts, so the one set for the HTTP read is
      // turned off before the socket moves on.
      stream_.expires_never();
      admitted_ = false;  // the WebSocket session owns the count now
      // The parsed request goes along because the upgrade is answered from it. This object ends
      // here without calling Done, which leaves both counts for the new session to return.
      std::make_shared<WebSocketSession>(stream_.release_socket(), io_, service_, registry_,
                                         address_)
          ->Run(parser_.release(), options_.handshakeTimeout);
      return;
    }
    const bool health = request.target() == "/health";
    Respond(health ? http::status::ok : http::status::not_found,
            health ? R"({"status":"ok"})" : R"({"error":"not found"})");
  }
  void Respond(http::status status, const char* body) {
    auto response = std::make_shared<http::response<http::string_body>>();
    response->result(status);
    response->set(http::field::content_type, "application/json");
    response->body() = body;
    response->keep_alive(false);
    response->prepare_payload();
    http::async_write(
        stream_, *response,
        [self = shared_from_this(), response](beast::error_code, std::size_t) { self->Done(); });
  }
  void Done() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    // A refused connection was never added to its address's share, but it was counted in `open`.
    if (admitted_) registry_.ClosedFrom(address_);
    registry_.open.fetch_sub(1);
  }

  beast::tcp_stream stream_;
  net::io_context& io_;
  Service& service_;
  Registry& registry_;
  const ServerOptions& options_;
  beast::flat_buffer buffer_;
  http::request_parser<http::string_body> parser_;
  const std::string address_;
  bool admitted_;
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
    // The handler owns the timer. Without that it would be destroyed on return, which cancels the
    // wait, and the work would run early because the error code is not looked at.
    auto timer = std::make_shared<net::steady_timer>(io_, delay);
    timer->async_wait([timer, work = std::move(work)](beast::error_code) { work(); });
  }

 private:
  net::io_context& io_;
  net::thread_pool& pool_;
};

// What the open-files limit leaves for connections once the descriptors
// open now (storage, threads, logs) and some to spare are set aside.
std::size_t ConnectionsTheLimitAllows() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 20000;
  const auto files = static_cast<std::size_t>(limit.rlim_cur);
  std::error_code ec;
  std::size_t open = 0;
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end;
       it.increment(ec))
    ++open;
  // Keeps back a twentieth of the limit, but at least 32. With a limit of 1024 and 24 files open,
  // 24 + 51 are reserved and 949 connections remain. If the reserve takes up the whole limit, 1 is
  // returned, since with 0 Accept would turn everyone away.
  const std::size_t reserved = open + std::max<std::size_t>(32, files / 20);
  return files > reserved ? files - reserved : 1;
}

}  // namespace

// Owns the whole service. Members are destroyed in reverse order of declaration, so what others
// refer to, such as the storage and the database, has to stay above them.
struct Server::Impl {
  ServerOptions options;
  admin::Registry metrics;
  std::unique_ptr<CloudMetrics> cloudMetrics;
  std::unique_ptr<Storage> storage;
  std::unique_ptr<Database> database;
  std::unique_ptr<Auth> auth;
  std::unique_ptr<Store> store;
  std::unique_ptr<GamesService> games;
  std::unique_ptr<net::thread_pool> pool;
  SessionRegistry sessions;
  std::unique_ptr<Registry> registry;
  // Destroyed before the database: pending handlers own sessions, whose
  // connections unsubscribe from it. One context per network thread.
  std::vector<std::unique_ptr<net::io_context>> contexts;
  std::unique_ptr<AsioExecutor> executor;
  std::unique_ptr<Service> service;
  std::unique_ptr<tcp::acceptor> acceptor;
  std::unique_ptr<net::steady_timer> acceptRetry;
  std::unique_ptr<net::steady_timer> sweep;
  std::vector<std::thread> threads;
  std::string host;
  std::uint16_t port = 0;
  std::size_t nextContext = 0;
  std::chrono::milliseconds acceptBackoff{0};
  std::chrono::steady_clock::time_point lastAcceptWarning{};
  std::size_t acceptErrorsUnlogged = 0;
  bool stopped = false;
  // Atomic because Drain sets it on its caller's thread while the admin listener may be asking for
  // Readiness.
  std::atomic<bool> draining{false};
  // Last: it reads the members above while it runs.
  std::unique_ptr<admin::AdminListener> admin;

  net::io_context& MainContext() { return *contexts.front(); }

  std::string Readiness() const {
    if (draining) return "draining";
    if (!database->StorageHealthy()) return "storage-unavailable";
    return "ready";
  }

  // The values read when the operator asks.
  void AddSampledMetrics() {
    using Type = admin::Registry::Type;
    metrics.AddSampled("skyduel_cloud_connections", "Connections held, upgraded or not.",
                       Type::Gauge, [this] { return static_cast<double>(registry->open.load()); });
    metrics.AddSampled("skyduel_cloud_queued_answer_bytes",
                       "Answers and events waiting to be sent.", Type::Gauge,
                       [this] { return static_cast<double>(registry->queuedBytes.load()); });
    metrics.AddSampled("skyduel_cloud_listeners", "Listeners registered.", Type::Gauge,
                       [this] { return static_cast<double>(database->ListenerCount()); });
    metrics.AddSampled("skyduel_cloud_revision", "The revision of the last change the tree holds.",
                       Type::Gauge, [this] { return static_cast<double>(database->Revision()); });
    metrics.AddSampled("skyduel_cloud_ready", "1 while /ready says ready.", Type::Gauge,
                       [this] { return Readiness() == "ready" ? 1.0 : 0.0; });
    if (storage->WalBytes())
      metrics.AddSampled("skyduel_cloud_wal_bytes", "Size of the storage's write-ahead log.",
                         Type::Gauge,
                         [this] { return static_cast<double>(storage->WalBytes().value_or(0)); });
  }

  void StopWith(const Error& why) {
    // Makes Stop after Drain, or the destructor after either, do nothing.
    if (stopped) return;
    stopped = true;
    // An Asio acceptor or timer may not be used from two threads at once, so they are closed on
    // the thread that runs their handlers.
    net::post(MainContext(), [this] {
      beast::error_code ignored;
      acceptor->close(ignored);
      acceptRetry->cancel();
      sweep->cancel();
    });
    // The order matters. Work already in the pool finishes while the database still runs, and the
    // contexts keep running until the sessions are told to close, because Close only posts to
    // them.
    pool->join();
    database->Stop();
    for (auto& s : registry->Snapshot()) s->Close(why);
    // Waits at most 100 times 10 ms, about one second, for the notices to go out and the sessions
    // to finish; a client that does not respond cannot hold up the stop longer.
    for (int i = 0; i < 100 && registry->Size() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The work guards keep run() going even with nothing to do, so the threads can be joined only
    // after the contexts are stopped.
    for (auto& io : contexts) io->stop();
    for (auto& t : threads) t.join();
    threads.clear();
    admin.reset();
    spdlog::info("stopped; every accepted write is stored");
  }

  void Accept() {
    // Spreads connections over the network threads in turn: with 3 contexts they go to 0, 1, 2, 0.
    // The socket and its sessions stay on that context from then on.
    net::io_context& io = *contexts[nextContext++ % contexts.size()];
    acceptor->async_accept(io, [this, &io](beast::error_code ec, tcp::socket socket) {
      if (ec == net::error::operation_aborted) return;
      if (ec) {
        AcceptFailed(ec);
        return;
      }
      acceptBackoff = std::chrono::milliseconds{0};
      // Only this handler raises `open`, and it runs on one thread, so the check and the increment
      // cannot let the count pass the limit.
      if (registry->open.load() >= options.maxConnections) {
        beast::error_code ignored;
        socket.close(ignored);
      } else {
        registry->open.fetch_add(1);
        beast::error_code ignored;
        // Answers and events are small: send each at once.
        socket.set_option(tcp::no_delay(true), ignored);
        auto endpoint = socket.remote_endpoint(ignored);
        std::string address = ignored ? "?" : endpoint.address().to_string();
        const bool admitted = registry->OpenFrom(address);
        std::make_shared<HttpSession>(std::move(socket), io, *service, *registry, options,
                                      std::move(address), admitted)
            ->Run();
      }
      Accept();
    });
  }

  // Out of descriptors the connection stays in the backlog and accepting
  // again at once fails at once: wait, longer each time, and say so seldom.
  void AcceptFailed(const beast::error_code& ec) {
    // Starts from 0 and is lifted to 10 ms, then doubles: 10, 20, 40 and so on to 640, then 1000.
    // A successful accept sets it back to 0.
    acceptBackoff = std::clamp(acceptBackoff * 2, std::chrono::milliseconds{10},
                               std::chrono::milliseconds{1000});
    ++acceptErrorsUnlogged;
    auto now = std::chrono::steady_clock::now();
    if (now - lastAcceptWarning >= std::chrono::seconds(10)) {
      spdlog::warn("cannot accept connections: {} ({} times since the last warning)", ec.message(),
                   acceptErrorsUnlogged);
      lastAcceptWarning = now;
      acceptErrorsUnlogged = 0;
    }
    acceptRetry->expires_after(acceptBackoff);
    acceptRetry->async_wait([this](beast::error_code e) {
      if (!e) Accept();
    });
  }

  // Sessions that expired end on their open connections, and their rows go.
  void Sweep() {
    sweep->expires_after(options.sessionSweepInterval);
    sweep->async_wait([this](beast::error_code ec) {
      // Cancelling the timer in StopWith ends the cycle, as the next round is armed only further
      // down.
      if (ec) return;
      sessions.ExpireUntil(auth->Now());
      // Deleting rows can block, and this thread also serves connections, so it is left to the
      // pool.
      net::post(*pool, [this] {
        if (auto s = auth->RemoveExpiredSessions(); !s)
          spdlog::warn("expired sessions not removed: {}", s.error().message);
      });
      Sweep();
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
std::uint16_t Server::AdminPort() const {
  return impl_->admin ? impl_->admin->Port() : 0;
}

Result<std::unique_ptr<Server>> Server::Start(ServerOptions options) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  auto storage = OpenStorage(options.db, options.dataDir, options.sync);
  if (!storage) return storage.error();
  impl->storage = std::move(storage).value();
  impl->cloudMetrics = std::make_unique<CloudMetrics>(impl->metrics);
  impl->database =
      std::make_unique<Database>(*impl->storage, 1024, impl->cloudMetrics->ForDatabase());
  if (auto s = impl->database->Open(); !s) return s.error();
  impl->auth = std::make_unique<Auth>(*impl->storage, options.auth);
  auto store = Store::Open(*impl->database, options.store, options.dataDir);
  if (!store) return store.error();
  impl->store = std::move(store).value();
  impl->games = std::make_unique<GamesService>(*impl->database, options.games);
  impl->pool = std::make_unique<net::thread_pool>(
      static_cast<std::size_t>(std::max(1, options.workerThreads)));
  impl->registry = std::make_unique<Registry>(options.maxConnectionsPerAddress);
  const int threads =
      options.networkThreads > 0
          ? options.networkThreads
          : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  // The hint of 1 tells Asio that a single thread runs each context, which the sessions rely on
  // for working without locks.
  for (int i = 0; i < threads; ++i) impl->contexts.push_back(std::make_unique<net::io_context>(1));
  impl->executor = std::make_unique<AsioExecutor>(impl->MainContext(), *impl->pool);
  impl->service = std::make_unique<Service>(
      Service{*impl->database, *impl->auth, *impl->executor, impl->sessions, options.limits,
              !options.auth.devIssuerSecretKey.empty(), impl->store.get(), impl->games.get(),
              impl->cloudMetrics.get()});
  // Other nodes on the same storage: their commits reach this tree, their
  // sign-outs this node's connections.
  if (impl->storage->Shared())
    impl->storage->Watch(
        {[db = impl->database.get(), storage = impl->storage.get(),
          sessions = &impl->sessions](std::uint64_t revision) {
           // Revision 0 comes when the watch has connected, possibly after a gap in which sign-out
           // notices were lost, so the held sessions are then compared with the storage.
           db->OthersCommitted(revision);
           if (revision == 0) EndSessionsGoneFromStorage(*storage, *sessions);
         },
         [sessions = &impl->sessions](const std::string& hash) { sessions->RevokeHashed(hash); }});

  beast::error_code ec;
  auto address = net::ip::make_address(options.host, ec);
  if (ec)
    return MakeError(kind::kBadRequest, "cannot listen on '" + options.host + "': " + ec.message());
  impl->acceptor = std::make_unique<tcp::acceptor>(impl->MainContext());
  tcp::endpoint endpoint(address, options.port);
  impl->acceptor->open(endpoint.protocol(), ec);
  if (!ec) impl->acceptor->set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) impl->acceptor->bind(endpoint, ec);
  if (!ec) impl->acceptor->listen(net::socket_base::max_listen_connections, ec);
  if (ec)
    return MakeError(kind::kUnavailable, fmt::format("cannot listen on {}:{}: {}", options.host,
                                                     options.port, ec.message()));
  impl->host = options.host;
  // Read back from the socket because a configured port of 0 lets the system choose one.
  impl->port = impl->acceptor->local_endpoint().port();
  // Worked out this late so that the storage's and the acceptor's descriptors are already among
  // those counted as open. The options are then copied again, because Accept reads the limit from
  // `impl`.
  if (options.maxConnections == 0) options.maxConnections = ConnectionsTheLimitAllows();
  impl->options = options;
  impl->acceptRetry = std::make_unique<net::steady_timer>(impl->MainContext());
  impl->sweep = std::make_unique<net::steady_timer>(impl->MainContext());

  impl->AddSampledMetrics();
  if (options.admin) {
    auto admin = admin::AdminListener::Start(*options.admin, impl->metrics,
                                             [impl = impl.get()] { return impl->Readiness(); });
    if (!admin) return admin.error();
    impl->admin = std::move(admin).value();
  }

  net::post(*impl->pool, [auth = impl->auth.get()] { (void)auth->RemoveExpiredSessions(); });
  // Both are started before a thread runs the contexts, so they can touch Impl here without racing
  // the handlers.
  impl->Accept();
  impl->Sweep();
  for (auto& io : impl->contexts)
    impl->threads.emplace_back([io = io.get()] {
      // A context whose connections have all gone would otherwise return from run(), and its
      // thread would be lost for later connections.
      auto work = net::make_work_guard(*io);
      io->run();
    });
  spdlog::info(
      "serving on {}:{} with {} network threads, at most {} connections ({} per address); storage "
      "{} (sync {}); development issuer {}; operator key {}",
      impl->host, impl->port, threads, options.maxConnections, options.maxConnectionsPerAddress,
      DescribeStorage(options.db, options.dataDir),
      options.sync == SyncMode::Full ? "full" : "normal",
      options.auth.devIssuerSecretKey.empty()      ? "off"
      : options.auth.devIssuerAccessSecret.empty() ? "on"
                                                   : "on, for its own game only",
      options.auth.operatorKey.empty() ? "none" : "set");
  return std::unique_ptr<Server>(new Server(std::move(impl)));
}

void Server::Stop() {
  if (impl_) impl_->StopWith(MakeError(kind::kUnavailable, "the service is shutting down"));
}

void Server::Drain(std::chrono::milliseconds grace) {
  if (!impl_ || impl_->stopped) return;
  impl_->draining = true;
  net::post(impl_->MainContext(), [impl = impl_.get()] {
    beast::error_code ignored;
    impl->acceptor->close(ignored);
  });
  auto sessions = impl_->registry->Snapshot();
  for (auto& s : sessions) s->BeginDrain();
  spdlog::info("draining: {} connections, answering what they sent", sessions.size());
  const auto deadline = std::chrono::steady_clock::now() + grace;
  std::size_t waiting = 0;
  // Checks at least once, even with no grace, and then about every 10 ms until nothing is in
  // flight or the deadline passes; the stop below does not wait for what is still unanswered.
  do {
    waiting = 0;
    for (auto& s : sessions) waiting += s->InFlight();
    if (waiting == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < deadline);
  if (waiting > 0) spdlog::warn("drained with {} requests still unanswered", waiting);
  impl_->StopWith(MakeError(kind::kDraining, "this node is going down; connect to another"));
}

std::uint64_t RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  // Read again rather than assumed, so a failed setrlimit shows in the result. To have an effect
  // on the connection limit that Server::Start derives when none is set, this must run before it.
  getrlimit(RLIMIT_NOFILE, &limit);
  return limit.rlim_cur;
}

}  // namespace skyduel::cloud

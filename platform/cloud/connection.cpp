/*
 * Keeps one WebSocket link to a cloud node and carries requests, answers and listener events over
 * it. The game calls in from the main loop; the work is posted to a single network thread that
 * owns the socket and the tables of pending requests and listeners, and results travel back
 * through the main loop queue. When a link opens, the session is resumed first, then listeners are
 * sent again, then the requests that waited. A lost link fails what was already sent, keeps the
 * rest and reconnects, moving between nodes and backing off. Shutdown must run before the object
 * goes.
 */
#include "platform/cloud/connection.h"

#include <atomic>
#include <deque>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "platform/cloud/connection_core.h"
#include "services/protocol/cloud/error_kinds.h"

namespace platform::cloud {
namespace detail {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using skyduel::Error;
using skyduel::MakeError;
using skyduel::Result;
namespace kind = skyduel::cloud::kind;

// The kind matters as well as the text: SendListen reads it as a dropped link and keeps the
// listener.
Error Unavailable(std::string why) {
  return MakeError(kind::kUnavailable, std::move(why));
}

bool IsLoopback(const std::string& host) {
  if (host == "localhost") return true;
  beast::error_code ec;
  auto address = net::ip::make_address(host, ec);
  return !ec && address.is_loopback();
}

// Listener handlers and what each has already delivered; main loop only.
struct MainSide {
  struct Listener {
    ConnectionCore::EventHandler handler;
    bool delivered = false;
    // Used by Value listeners only; the other kinds tell repeats apart by seenKeys.
    std::string lastValue;
    std::uint64_t lastSeq = 0;
    std::set<std::string> seenKeys;
  };
  std::map<std::uint64_t, Listener> listeners;

  void OnEvent(std::uint64_t number, Result<ServerMessage> event) {
    auto it = listeners.find(number);
    // An event may have been queued before its listener was removed; it is dropped here.
    if (it == listeners.end()) return;
    Listener& l = it->second;
    if (!event) {
      // An error ends the listener. It is erased before the call, so the handler is free to add or
      // remove listeners.
      auto handler = std::move(l.handler);
      listeners.erase(it);
      handler(std::move(event));
      return;
    }
    const ServerMessage& m = event.value();
    if (m.eventKind == skyduel::cloud::ListenKind::Value) {
      std::string text = m.payload.dump();
      // After a reconnect the first event is a full snapshot: pass it on only
      // when it differs from what the game already has, and is no older (a
      // node that is behind catches up and then sends what came later).
      if (m.initial && l.delivered && (text == l.lastValue || m.seq < l.lastSeq)) return;
      // Drops repeats and latecomers: once 7 was delivered, updates numbered 5 or 7 stop here and
      // 8 passes.
      if (!m.initial && m.seq <= l.lastSeq) return;
      l.lastValue = std::move(text);
    } else {
      // For the other kinds each key is delivered once per listener, so entries sent again after a
      // reconnect do not reach the game twice.
      std::string key = skyduel::cloud::StringMember(m.payload, "key");
      if (!l.seenKeys.insert(key).second) return;
    }
    l.delivered = true;
    // Keyed events are not checked for order, so the maximum keeps an older one from lowering the
    // number.
    l.lastSeq = std::max(l.lastSeq, m.seq);
    auto handler = l.handler;  // the handler may remove its own listener
    handler(std::move(event));
  }
};

// After Start, the plain members used for the link belong to the network thread. The main loop
// reaches them by posting to io_, and reads directly only the atomics and its own MainSide.
class Core final : public ConnectionCore, public std::enable_shared_from_this<Core> {
 public:
  Core(engine::MainLoopQueue& queue, ConnectionOptions options)
      : queue_(queue),
        options_(std::move(options)),
        work_(net::make_work_guard(io_)),
        resolver_(io_),
        retryTimer_(io_),
        tickTimer_(io_),
        backoff_(options_.minBackoff),
        main_(std::make_shared<MainSide>()) {}

  // Needs a shared pointer to already own the object, because it calls shared_from_this; hence it
  // is separate from the constructor. The node list is filled before the thread exists and so
  // needs no lock.
  void Start() {
    nodes_.push_back(NodeOf(options_.url));
    for (const auto& other : options_.otherUrls) nodes_.push_back(NodeOf(other));
    SelectNode(0);
    net::post(io_, [self = shared_from_this()] {
      self->Tick();
      self->StartConnect();
    });
    thread_ = std::thread([this] {
      io_.run();
      finished_ = true;
    });
  }

  ~Core() override { Shutdown(); }

  // The id and text are made on the calling thread. The count rises at once and falls when the
  // answer handler runs, with an error as well as with a result.
  void Request(Op op, Json fields, AnswerHandler onAnswer) override {
    std::uint64_t id = nextId_.fetch_add(1);
    std::string text = skyduel::cloud::EncodeRequest(id, op, std::move(fields));
    outstanding_->fetch_add(1);
    // The counter is captured by shared pointer because an answer waiting in the main loop queue
    // may run after this object is gone.
    AnswerHandler counted = [outstanding = outstanding_, h = std::move(onAnswer)](auto answer) {
      outstanding->fetch_sub(1);
      if (h) h(std::move(answer));
    };
    net::post(io_, [self = shared_from_this(), id, text = std::move(text),
                    h = std::move(counted)]() mutable {
      self->Enqueue(id, std::move(text), std::move(h));
    });
  }

  std::size_t OutstandingRequests() const override { return outstanding_->load(); }

  std::uint64_t AddListener(Json fields, EventHandler onEvent) override {
    std::uint64_t number = nextListener_.fetch_add(1);
    // The handler is in place before the network thread hears of the listener, so no event can
    // arrive ahead of it.
    main_->listeners[number].handler = std::move(onEvent);
    fields["listener"] = number;
    net::post(io_, [self = shared_from_this(), number, fields = std::move(fields)]() mutable {
      self->listeners_[number] = std::move(fields);
      // Without an open link nothing is sent yet: BecomeOpen goes through the whole table.
      if (self->link_ == Link::Open) self->SendListen(number);
    });
    return number;
  }

  void RemoveListener(std::uint64_t number) override {
    main_->listeners.erase(number);
    net::post(io_, [self = shared_from_this(), number] {
      // With no open link, erasing is enough, since the next link is only told about listeners
      // still in the table.
      if (self->listeners_.erase(number) && self->link_ == Link::Open) {
        std::uint64_t id = self->nextId_.fetch_add(1);
        self->Enqueue(id, skyduel::cloud::EncodeRequest(id, Op::Unlisten, {{"listener", number}}),
                      nullptr);
      }
    });
  }

  void SetSessionToken(std::string token) override {
    net::post(io_, [self = shared_from_this(), token = std::move(token)]() mutable {
      self->sessionToken_ = std::move(token);
    });
  }

  bool IsConnected() const override { return connected_.load(); }
  std::uint64_t ConnectCount() const override { return connects_.load(); }

  void Shutdown() override {
    // A second call finds the thread already joined and returns, so the destructor may follow an
    // explicit Shutdown.
    if (!thread_.joinable()) return;
    net::post(io_, [this] {
      stopping_ = true;
      retryTimer_.cancel();
      tickTimer_.cancel();
      resolver_.cancel();
      // The stream goes with its socket: a handshake nobody answers would
      // otherwise keep its own timer (and this thread) for half a minute.
      if (ws_) beast::get_lowest_layer(*ws_).close();
      ws_.reset();
      // Read and write handlers of the dropped stream now see a different generation and return
      // without touching anything.
      ++generation_;
      FailAll(Unavailable("the connection was shut down"));
    });
    // Without the guard, run() returns once the cancelled operations have finished.
    work_.reset();
    // Cancelled operations end at once; should one linger, the game's exit
    // does not wait on it for more than a moment.
    auto deadline = Clock::now() + kShutdownGrace;
    while (!finished_ && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    io_.stop();
    thread_.join();
  }

 private:
  // Connecting lasts from the name lookup to the handshake, and Resuming until the session answer.
  // Only in Open does Enqueue write straight away; otherwise requests wait in unsent_.
  enum class Link { Idle, Connecting, Resuming, Open };
  struct Node {
    std::string host, port;
  };
  static Node NodeOf(std::string url) {
    if (url.rfind("ws://", 0) == 0) url = url.substr(5);
    auto slash = url.find('/');
    if (slash != std::string::npos) url = url.substr(0, slash);
    auto colon = url.rfind(':');
    Node n{colon == std::string::npos ? url : url.substr(0, colon),
           colon == std::string::npos ? "7400" : url.substr(colon + 1)};
    if (n.host.size() > 2 && n.host.front() == '[' && n.host.back() == ']')
      n.host = n.host.substr(1, n.host.size() - 2);
    return n;
  }
  void SelectNode(std::size_t index) {
    // The remainder wraps around: with three nodes, the one after index 2 is index 0.
    node_ = index % nodes_.size();
    host_ = nodes_[node_].host;
    port_ = nodes_[node_].port;
  }
  // The node is gone or going: the next one, if there is another.
  void MoveOn() {
    if (nodes_.size() > 1) SelectNode(node_ + 1);
  }
  struct Pending {
    std::string text;
    AnswerHandler handler;  // the game's: runs on the main loop
    // Counted from the moment of queueing, so time spent waiting for a link uses it up too.
    Clock::time_point deadline;
    bool sent = false;
    // The connection's own requests (resume, listen) are answered here on
    // the network thread, so that a reconnect never waits for a frame.
    std::function<void(Result<ServerMessage>)> internal;
  };

  void PostAnswer(AnswerHandler handler, Result<ServerMessage> answer) {
    if (!handler) return;
    queue_.Post([h = std::move(handler), a = std::move(answer)]() mutable { h(std::move(a)); });
  }

  void Complete(Pending& p, Result<ServerMessage> answer) {
    if (p.internal)
      p.internal(std::move(answer));
    else
      PostAnswer(std::move(p.handler), std::move(answer));
  }

  void PostEvent(std::uint64_t number, Result<ServerMessage> event) {
    // Held weakly, since a queued event may run after the connection is gone.
    std::weak_ptr<MainSide> main = main_;
    queue_.Post([main, number, e = std::move(event)]() mutable {
      if (auto m = main.lock()) m->OnEvent(number, std::move(e));
    });
  }

  void Enqueue(std::uint64_t id, std::string text, AnswerHandler handler) {
    if (stopping_) {
      PostAnswer(std::move(handler), Unavailable("the connection was shut down"));
      return;
    }
    Pending p{std::move(text), std::move(handler), Clock::now() + options_.requestTimeout, false,
              nullptr};
    auto& slot = pending_[id] = std::move(p);
    if (link_ == Link::Open) {
      slot.sent = true;
      Write(slot.text);
    } else {
      unsent_.push_back(id);
    }
  }

  void SendListen(std::uint64_t number) {
    auto it = listeners_.find(number);
    if (it == listeners_.end()) return;
    std::uint64_t id = nextId_.fetch_add(1);
    Json fields = it->second;
    std::string text = skyduel::cloud::EncodeRequest(id, Op::Listen, fields);
    // The plain this is enough, because the callback is stored in this object's own pending_ and
    // cannot outlive it.
    auto onAnswer = [this, number](Result<ServerMessage> answer) {
      // A refused listener ends with its error.
      if (answer && answer.value().ok) return;
      Error e = answer ? answer.value().error : answer.error();
      if (e.kind == kind::kUnavailable) return;  // the link dropped; it is sent again
      listeners_.erase(number);
      PostEvent(number, e);
    };
    // Marked as sent from the start, so a lost link discards it. The next link builds a new
    // request from listeners_ instead.
    pending_[id] =
        Pending{text, nullptr, Clock::now() + options_.requestTimeout, true, std::move(onAnswer)};
    Write(pending_[id].text);
  }

  void Write(const std::string& text) {
    writeQueue_.push_back(text);
    // Beast allows one write at a time on a stream. While one is running the text just joins the
    // queue, and DoWrite goes on until the queue is empty.
    if (!writing_) DoWrite();
  }

  void DoWrite() {
    if (!ws_ || writeQueue_.empty()) {
      writing_ = false;
      return;
    }
    writing_ = true;
    ws_->text(true);
    ws_->async_write(
        net::buffer(writeQueue_.front()),
        [self = shared_from_this(), gen = generation_](beast::error_code ec, std::size_t) {
          if (gen != self->generation_) return;
          self->writing_ = false;
          if (ec) {
            self->LinkLost();
            return;
          }
          self->writeQueue_.pop_front();
          self->DoWrite();
        });
  }

  void StartConnect() {
    if (stopping_) return;
    link_ = Link::Connecting;
    // Each attempt gets a fresh stream and a new generation, which tells late handlers of the
    // previous link apart from this one's.
    ++generation_;
    ws_ = std::make_unique<websocket::stream<beast::tcp_stream>>(io_);
    resolver_.async_resolve(
        host_, port_,
        [self = shared_from_this()](beast::error_code ec, tcp::resolver::results_type results) {
          if (ec) {
            self->ConnectFailed(ec.message());
            return;
          }
          // This limit covers the TCP connect alone. OnConnect lifts it again, because the
          // WebSocket stream has its own timeouts and the two must not run together.
          beast::get_lowest_layer(*self->ws_).expires_after(std::chrono::seconds(5));
          beast::get_lowest_layer(*self->ws_)
              .async_connect(results, [self](beast::error_code ec2, const tcp::endpoint&) {
                self->OnConnect(ec2);
              });
        });
  }

  void OnConnect(beast::error_code ec) {
    if (stopping_) return;
    if (ec) {
      ConnectFailed(ec.message());
      return;
    }
    beast::get_lowest_layer(*ws_).expires_never();
    beast::error_code ignored;
    beast::get_lowest_layer(*ws_).socket().set_option(tcp::no_delay(true), ignored);
    ws_->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
    // 64u << 20 is 67,108,864 bytes, or 64 MiB. A larger message fails the read and so ends the
    // link.
    ws_->read_message_max(64u << 20);
    ws_->async_handshake(host_ + ":" + port_, "/",
                         [self = shared_from_this()](beast::error_code ec2) {
                           if (ec2) {
                             self->ConnectFailed(ec2.message());
                             return;
                           }
                           self->OnOpen();
                         });
  }

  void OnOpen() {
    connected_ = true;
    failedNodes_ = 0;
    connects_.fetch_add(1);
    backoff_ = options_.minBackoff;
    // Reading starts before the resume request goes out, because its answer arrives through this
    // loop.
    Read();
    if (sessionToken_.empty()) {
      BecomeOpen();
      return;
    }
    // Sign in again first: everything else waits for the answer.
    link_ = Link::Resuming;
    std::uint64_t id = nextId_.fetch_add(1);
    std::string text = skyduel::cloud::EncodeRequest(id, Op::Resume, {{"token", sessionToken_}});
    pending_[id] =
        Pending{text, nullptr, Clock::now() + options_.requestTimeout, true,
                [this](Result<ServerMessage> answer) {
                  if (!answer) return;  // the link dropped before the answer
                  // Only an expired session discards the token; after another refusal it is kept
                  // for the next reconnect. The link opens in both cases, if need be without a
                  // session.
                  if (!answer.value().ok && answer.value().error.kind == kind::kSessionExpired)
                    sessionToken_.clear();
                  BecomeOpen();
                }};
    Write(pending_[id].text);
  }

  void BecomeOpen() {
    if (link_ != Link::Resuming && link_ != Link::Connecting) return;
    link_ = Link::Open;
    for (const auto& [number, fields] : listeners_) SendListen(number);
    // Swapped out so that unsent_ starts empty for the new link. The ids are sent in the order
    // they were queued.
    std::deque<std::uint64_t> waiting;
    waiting.swap(unsent_);
    for (auto id : waiting) {
      auto it = pending_.find(id);
      // A request that ran out of time while waiting has left pending_, but its id is still in the
      // queue.
      if (it == pending_.end() || it->second.sent) continue;
      it->second.sent = true;
      Write(it->second.text);
    }
  }

  // Tries the remedies in order: start an embedded service, try the other nodes, and only then
  // fail the waiting requests and back off.
  void ConnectFailed(const std::string& why) {
    if (stopping_) return;
    ws_.reset();
    // The embedded service is tried once in the life of this object, and only if the node is on
    // this machine.
    if (!triedEmbedded_ && options_.startEmbedded && IsLoopback(host_)) {
      triedEmbedded_ = true;
      std::uint16_t port = static_cast<std::uint16_t>(std::atoi(port_.c_str()));
      if (options_.startEmbedded(host_, port)) {
        StartConnect();
        return;
      }
    }
    MoveOn();
    // Another node not yet tried in this round is tried at once.
    if (++failedNodes_ < nodes_.size()) {
      StartConnect();
      return;
    }
    failedNodes_ = 0;
    // Nobody waits forever for a service that is not there.
    std::deque<std::uint64_t> waiting;
    waiting.swap(unsent_);
    for (auto id : waiting) {
      auto it = pending_.find(id);
      if (it == pending_.end()) continue;
      Complete(it->second, Unavailable("cannot reach the cloud: " + why));
      pending_.erase(it);
    }
    ScheduleReconnect();
  }

  void ScheduleReconnect() {
    link_ = Link::Idle;
    // Waits with the current value and then doubles it for next time. With a minimum of 500 ms and
    // a maximum of 3 s the waits would be 500, 1000, 2000, 3000 and 3000 ms. An opened link sets
    // it back to the minimum.
    retryTimer_.expires_after(backoff_);
    backoff_ = std::min(backoff_ * 2, options_.maxBackoff);
    retryTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->StartConnect();
    });
  }

  void Read() {
    buffer_.clear();
    ws_->async_read(
        buffer_, [self = shared_from_this(), gen = generation_](beast::error_code ec, std::size_t) {
          if (gen != self->generation_) return;
          if (ec) {
            self->LinkLost();
            return;
          }
          // The next read starts only after this message is handled, so messages are processed in
          // the order they came and the buffer can be reused.
          self->OnMessage(beast::buffers_to_string(self->buffer_.data()));
          self->Read();
        });
  }

  void OnMessage(const std::string& text) {
    auto m = skyduel::cloud::DecodeServerMessage(text);
    // A message that cannot be decoded is ignored and the link stays up.
    if (!m) return;
    switch (m.value().type) {
      case ServerMessage::Type::Answer: {
        auto it = pending_.find(m.value().id);
        // The request has already timed out and its handler was told so; the late answer is
        // dropped.
        if (it == pending_.end()) return;
        // Taken out of the table before it completes, because the resume callback adds new entries
        // to that table.
        Pending p = std::move(it->second);
        pending_.erase(it);
        Complete(p, std::move(m).value());
        return;
      }
      case ServerMessage::Type::Event:
        PostEvent(m.value().listener, std::move(m).value());
        return;
      case ServerMessage::Type::Closing:
        // The close follows; the reconnect handles it, on another node
        // (without waiting) when this one is going down.
        if (m.value().error.kind == kind::kDraining) draining_ = true;
        return;
    }
  }

  void LinkLost() {
    if (link_ == Link::Idle && !ws_) return;
    connected_ = false;
    link_ = Link::Idle;
    // A broken link can fail both the read and the write. The first to report raises the
    // generation, and the other then returns early.
    ++generation_;
    ws_.reset();
    writeQueue_.clear();
    writing_ = false;
    // Requests already sent may or may not have been applied: they fail
    // and are not repeated. Requests not yet sent wait for the next link.
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->second.sent) {
        Complete(it->second, Unavailable("the connection dropped"));
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
    if (stopping_) return;
    // A node that announced its shutdown is left at once for the next one, with the wait reset. If
    // it is the only node, the usual backoff applies.
    if (draining_ && nodes_.size() > 1) {
      draining_ = false;
      MoveOn();
      backoff_ = options_.minBackoff;
      StartConnect();
      return;
    }
    draining_ = false;
    ScheduleReconnect();
  }

  void FailAll(const Error& e) {
    for (auto& [id, p] : pending_)
      PostAnswer(std::move(p.handler), e);  // internal ones are moot now
    pending_.clear();
    unsent_.clear();
  }

  // Runs every 200 ms on the network thread, so a request may fail up to about that long after its
  // deadline.
  void Tick() {
    // A tick already due when Shutdown cancelled the timer must not arm it
    // again, or the network thread never runs out of work to join.
    if (stopping_) return;
    auto now = Clock::now();
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->second.deadline <= now) {
        Pending p = std::move(it->second);
        it = pending_.erase(it);
        Complete(p, Unavailable("no answer in time"));
      } else {
        ++it;
      }
    }
    tickTimer_.expires_after(std::chrono::milliseconds(200));
    tickTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->Tick();
    });
  }

  // Only a reference: the queue must outlive this object.
  engine::MainLoopQueue& queue_;
  ConnectionOptions options_;
  std::vector<Node> nodes_;
  std::size_t node_ = 0;
  std::string host_, port_;      // of the node in use
  bool draining_ = false;        // the node said it is going down
  std::size_t failedNodes_ = 0;  // nodes that could not be reached, one after another
  net::io_context io_;
  net::executor_work_guard<net::io_context::executor_type> work_;
  std::thread thread_;
  tcp::resolver resolver_;
  net::steady_timer retryTimer_;
  net::steady_timer tickTimer_;
  // Null between a lost or failed link and the next attempt.
  std::unique_ptr<websocket::stream<beast::tcp_stream>> ws_;
  beast::flat_buffer buffer_;
  std::uint64_t generation_ = 0;  // handlers of an older link ignore themselves
  Link link_ = Link::Idle;
  std::deque<std::string> writeQueue_;
  bool writing_ = false;
  std::map<std::uint64_t, Pending> pending_;
  // Ids in sending order; some may no longer have an entry in pending_.
  std::deque<std::uint64_t> unsent_;
  // The listen requests by listener number, kept across links so that each new one can send them
  // again.
  std::map<std::uint64_t, Json> listeners_;
  std::string sessionToken_;
  std::chrono::milliseconds backoff_;
  bool triedEmbedded_ = false;
  bool stopping_ = false;
  std::atomic<bool> finished_{false};  // the network thread has returned
  static constexpr auto kShutdownGrace = std::chrono::seconds(2);
  // Atomic because the main loop and the network thread both draw ids from it.
  std::atomic<std::uint64_t> nextId_{1};
  std::atomic<std::uint64_t> nextListener_{1};
  std::atomic<bool> connected_{false};
  std::atomic<std::uint64_t> connects_{0};
  // Requests sent and not yet answered on the main loop.
  std::shared_ptr<std::atomic<std::size_t>> outstanding_ =
      std::make_shared<std::atomic<std::size_t>>(0);
  std::shared_ptr<MainSide> main_;
};

}  // namespace

std::shared_ptr<ConnectionCore> MakeConnectionCore(engine::MainLoopQueue& queue,
                                                   ConnectionOptions options) {
  auto core = std::make_shared<Core>(queue, std::move(options));
  core->Start();
  return core;
}

}  // namespace detail

Connection::Connection(engine::MainLoopQueue& queue, ConnectionOptions options)
    : core_(detail::MakeConnectionCore(queue, std::move(options))) {}

Connection::~Connection() {
  // Others, such as Auth, may still share the core, so the thread is stopped here explicitly and
  // not left to the last owner.
  core_->Shutdown();
}

bool Connection::IsConnected() const {
  return core_->IsConnected();
}
std::uint64_t Connection::ConnectCount() const {
  return core_->ConnectCount();
}
std::size_t Connection::OutstandingRequests() const {
  return core_->OutstandingRequests();
}

}  // namespace platform::cloud

// Load on the real server over loopback WebSockets.
#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "bench/cloud/bench_util.h"
#include "services/cloud/client/blocking_client.h"

namespace skyduel::bench {
namespace {

using cloud::BlockingClient;
using cloud::Json;
using cloud::Op;

// Hands back a client that has already signed in as the operator, or null when the connection or
// the sign-in fails, so callers need only one check. Ownership moves out of the result to the
// caller.
std::unique_ptr<BlockingClient> OperatorClient(const std::string& url, const std::string& key) {
  auto c = BlockingClient::Connect(url);
  if (!c) return nullptr;
  if (!c.value()->Ask(Op::OperatorSignIn, {{"key", key}})) return nullptr;
  return std::move(c).value();
}

}  // namespace

// Builds the whole `users` object first and stores it with a single Set, so 1000 records cost one
// request. The paths matter: the read load in RunShare picks `users/u0` to `users/u999` and asks
// for `onlineStatus`. That value cycles through 0, 1 and 2, so u4 holds 1. A failed sign-in gives
// false without sending anything.
bool SeedRecords(const std::string& url, const std::string& key) {
  auto setup = OperatorClient(url, key);
  Json users = Json::object();
  for (int i = 0; i < 1000; ++i)
    users[std::string("u") + std::to_string(i)] = {
        {"onlineStatus", i % 3}, {"username", std::string("Pilot_") + std::to_string(i)}};
  return setup && setup->Ask(Op::Set, {{"path", "users"}, {"value", users}});
}

// Spreads the subscribers over connections, gives each connection a reader thread, then sends
// writes at a steady rate whose value is the time they were sent. A reader subtracts that value
// from its own time on arrival. This works because writer and readers are in one process and both
// call NowNanos.
LatencyResult NetworkListenerLatency(const std::vector<std::string>& listenUrls,
                                     const std::string& writeUrl, const std::string& key,
                                     int subscribers, double writesPerSecond, double seconds) {
  constexpr int kPerConnection = 100;
  // Rounds up: 250 subscribers need (250 + 99) / 100 = 3 connections, the last of them with 50
  // listeners.
  const int connections = (subscribers + kPerConnection - 1) / kPerConnection;
  std::vector<std::unique_ptr<BlockingClient>> clients;
  for (int c = 0; c < connections; ++c) {
    auto client = OperatorClient(listenUrls[static_cast<std::size_t>(c) % listenUrls.size()], key);
    if (!client) return {};
    for (int i = 0; i < kPerConnection && c * kPerConnection + i < subscribers; ++i) {
      // The subscriber's number over all connections. It selects the path, and s + 1 serves as
      // both request id and listener id, so neither repeats between connections.
      int s = c * kPerConnection + i;
      (void)client->SendText(cloud::EncodeRequest(
          static_cast<std::uint64_t>(s + 1), Op::Listen,
          {{"path", std::string("subs/s") + std::to_string(s) + "/t"}, {"listener", s + 1}}));
    }
    clients.push_back(std::move(client));
  }
  // Each subscription answers once and reports its (absent) value once.
  for (size_t c = 0; c < clients.size(); ++c) {
    // With 250 subscribers the third connection expects 2 * min(100, 50) = 100 messages. They have
    // to be taken off here, because the readers below do not tell a first report from a later one
    // and would count an old integer as a latency.
    int expected = 2 * std::min(kPerConnection, subscribers - static_cast<int>(c) * kPerConnection);
    for (int seen = 0; seen < expected; ++seen)
      if (!clients[c]->Next(std::chrono::seconds(30))) return {};
  }
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::vector<std::int64_t> latencies;
  std::vector<std::thread> readers;
  for (auto& client : clients)
    readers.emplace_back([&, c = client.get()] {
      // Samples are gathered per thread and merged once at the end, so readers do not contend for
      // the mutex while measuring.
      std::vector<std::int64_t> mine;
      while (!stop) {
        // The short timeout lets a reader on a quiet connection come round to check `stop`.
        auto m = c->Next(std::chrono::milliseconds(100));
        if (!m || m.value().type != cloud::ServerMessage::Type::Event) continue;
        const Json& v = m.value().payload["value"];
        if (v.is_number_integer()) mine.push_back(NowNanos() - v.get<std::int64_t>());
      }
      std::lock_guard lock(mutex);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
    });
  auto writer = OperatorClient(writeUrl, key);
  // A fixed seed gives the same sequence of paths for the same subscriber count.
  std::mt19937 rng(7);
  const auto interval = std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 / writesPerSecond));
  auto next = Clock::now();
  const auto end = next + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  std::uint64_t id = 1;
  while (Clock::now() < end) {
    (void)writer->SendText(cloud::EncodeRequest(
        id++, Op::Set,
        {{"path", std::string("subs/s") + std::to_string(rng() % subscribers) + "/t"},
         {"value", NowNanos()}}));
    // The schedule advances from the planned time, not from now, so a delay does not lower the
    // rate. At 200 writes a second the interval is 5 ms, and after a 30 ms stall the overdue
    // writes go out without waiting.
    next += interval;
    // Next may return early with a message, so the remaining time is worked out again each round.
    // The cast drops fractions of a millisecond: with 0.6 ms left the count is 0 and the next
    // write goes out slightly early, while `next` keeps to the plan.
    while (Clock::now() < next) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
      if (left.count() <= 0) break;
      (void)writer->Next(left);  // acknowledgements
    }
  }
  // Gives events still on their way time to be counted before the readers are told to stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  stop = true;
  // After the joins no reader is left to add samples, so `latencies` is read below without the
  // mutex.
  for (auto& r : readers) r.join();
  return LatencyResult{PercentileMs(latencies, 50), PercentileMs(latencies, 99), latencies.size()};
}

// Times one player's writes to their own record twice, before and after other players listen to
// that record, so both figures come from the same connection and path.
PrivateWriteLatency NetworkPrivateWriteLatency(const std::string& url, int listeners, int writes) {
  // Registers player number i under an email made from that number. Any failure yields an empty
  // pair, which callers recognise by the null client.
  auto player = [&](int i) -> std::pair<std::unique_ptr<BlockingClient>, std::string> {
    auto c = BlockingClient::Connect(url);
    if (!c) return {};
    auto r = c.value()->Ask(Op::Register, {{"email", "p" + std::to_string(i) + "@bench.example"},
                                           {"password", "secret1"}});
    if (!r) return {};
    return {std::move(c).value(), r.value()["uid"].get<std::string>()};
  };
  auto [writer, uid] = player(0);
  if (!writer) return {};
  const std::string record = "users/" + uid;
  // Ask waits for the answer, so one write is in flight at a time and each sample is a full round
  // trip. A failed write ends the round, leaving fewer samples.
  auto latencies = [&] {
    std::vector<std::int64_t> out;
    for (int i = 0; i < writes; ++i) {
      auto start = NowNanos();
      if (!writer->Ask(Op::Set, {{"path", record + "/\xD1\x81urrency/gold"}, {"value", i}})) break;
      out.push_back(NowNanos() - start);
    }
    return out;
  };
  (void)writer->Ask(Op::Set, {{"path", record + "/username"}, {"value", "Watched"}});
  PrivateWriteLatency result;
  // Has to run before the watchers are added, as it is the baseline.
  result.withoutP50Ms = PercentileMs(latencies(), 50);
  // Other players watch the record (its public part, as a friend's menu does).
  std::vector<std::unique_ptr<BlockingClient>> watchers;
  for (int i = 1; i <= listeners; ++i) {
    auto [c, unused] = player(i);
    if (!c || !c->Ask(Op::Listen, {{"path", record}, {"listener", 1}})) return {};
    // Keeps the clients alive past this loop, through the second round. Listener id 1 can repeat
    // because each watcher has its own connection.
    watchers.push_back(std::move(c));
  }
  // The sign-ups' commits are copied back from the WAL first.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  auto with = latencies();
  result.withP50Ms = PercentileMs(with, 50);
  result.withP99Ms = PercentileMs(with, 99);
  return result;
}

// Opens `count` connections, holds them, then returns how many answered a status request. The
// handlers run inside the run_for calls on this one thread, so `opened` needs no lock.
int NetworkIdleConnections(const std::string& url, int count, double holdSeconds) {
  namespace beast = boost::beast;
  namespace websocket = beast::websocket;
  namespace net = boost::asio;
  std::string host, port;
  if (!cloud::ParseCloudUrl(url, host, port)) return 0;
  // One io_context for all of them: a few descriptors per connection at most.
  net::io_context io;
  auto guard = net::make_work_guard(io);  // run_for must not find the context stopped
  auto endpoints = net::ip::tcp::resolver(io).resolve(host, port);
  // Keeps what a connection's asynchronous operations refer to. Each one is allocated separately,
  // so the raw pointer `p` in the handlers stays valid when the vector grows.
  struct Conn {
    explicit Conn(net::io_context& io) : ws(io) {}
    websocket::stream<beast::tcp_stream> ws;
    beast::flat_buffer buffer;
    std::string request;
    bool open = false;
    bool answered = false;
  };
  std::vector<std::unique_ptr<Conn>> conns;
  int opened = 0;
  for (int i = 0; i < count; ++i) {
    auto c = std::make_unique<Conn>(io);
    Conn* p = c.get();
    // Only starts the connect; the handshake follows from its handler. A failure at either step
    // leaves `open` false and the connection is passed over later.
    beast::get_lowest_layer(p->ws).async_connect(
        endpoints, [&, p, host, port](beast::error_code ec, const auto&) {
          if (ec) return;
          beast::error_code ignored;
          beast::get_lowest_layer(p->ws).socket().set_option(net::ip::tcp::no_delay(true), ignored);
          p->ws.async_handshake(host + ":" + port, "/", [&, p](beast::error_code ec2) {
            if (ec2) return;
            p->open = true;
            ++opened;
          });
        });
    conns.push_back(std::move(c));
    if (i % 200 == 199) io.run_for(std::chrono::milliseconds(20));  // do not flood the backlog
  }
  // Stops waiting once all are open, or after 60 seconds with whatever number was reached.
  auto deadline = Clock::now() + std::chrono::seconds(60);
  while (opened < count && Clock::now() < deadline) io.run_for(std::chrono::milliseconds(50));
  // Runs the context instead of sleeping, so handshakes that are late can still finish during the
  // hold.
  io.run_for(std::chrono::milliseconds(static_cast<int>(holdSeconds * 1000)));
  // Every connection still held answers a status request.
  std::atomic<int> answered{0};
  for (size_t i = 0; i < conns.size(); ++i) {
    Conn* p = conns[i].get();
    if (!p->open) continue;
    // The text is stored in the connection because net::buffer only points at it, and the write
    // finishes after this loop body has ended.
    p->request = cloud::EncodeRequest(1, Op::Status, Json::object());
    p->ws.async_write(net::buffer(p->request), [&, p](beast::error_code ec, std::size_t) {
      if (ec) return;
      p->ws.async_read(p->buffer, [&, p](beast::error_code ec2, std::size_t) {
        if (!ec2) ++answered;
      });
    });
  }
  // Waits for `opened` answers, not `count`, since connections that never opened were sent
  // nothing.
  deadline = Clock::now() + std::chrono::seconds(60);
  while (answered < opened && Clock::now() < deadline) io.run_for(std::chrono::milliseconds(50));
  for (auto& c : conns) {
    beast::error_code ignored;
    beast::get_lowest_layer(c->ws).socket().close(ignored);
  }
  // Lets handlers cancelled by the closing run while the connections and counters they refer to
  // still exist.
  io.run_for(std::chrono::milliseconds(100));
  return answered;
}

}  // namespace skyduel::bench

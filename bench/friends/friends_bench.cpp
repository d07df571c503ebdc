// skyduel_friends_bench: many menus open at once, each listening to the
// online status of its friends with one subscription per friend (as the
// menu does), while players come and go; how late a status change reaches
// the friends' menus. Measured end to end over the real service and on the
// service alone (its database engine in-process), beside the durable
// commit of one write straight on SQLite, in the same run.
#include <sqlite3.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/cloud/bench_util.h"
#include "bench/cloud/cloud_server.h"
#include "bench/cloud/raw_websocket.h"
#include "services/cloud/client/blocking_client.h"
#include "services/cloud/database.h"
#include "services/protocol/cloud/message.h"

namespace {

using namespace skyduel::bench;
using skyduel::cloud::Json;
using skyduel::cloud::Op;

// One set of settings drives the network run, the engine runs and the plain SQLite run, so their
// figures compare at the same pace. With the defaults 100 changes a second for 20 s make about
// 2,000 changes, fewer than the 10,000 players, so the ring is not gone round twice.
struct Settings {
  int menus = 10000;
  int friends = 40;
  double changesPerSecond = 100;  // status changes of all players together
  double seconds = 20;
};

// Menu m listens to the players after it, round the ring: every player is
// listened to by exactly `friends` menus.
int FriendOf(const Settings& s, int menu, int k) {
  // The modulo closes the ring: with 10,000 menus, menu 9999 and k = 0 give player 0, and k = 39
  // gives player 39. A menu never gets itself as long as there are more menus than friends, which
  // main checks.
  return (menu + 1 + k) % s.menus;
}

struct Player {
  std::string uid, token;
};

// `prefix` followed by `n` in decimal.
std::string Numbered(std::string prefix, int n) {
  prefix += std::to_string(n);
  return prefix;
}

// Registers the players, each writing its own record, over as many
// connections as the service hashes passwords for at once from one address.
std::vector<Player> Register(const std::string& url, const Settings& s) {
  // Sized in full before the threads start: each thread fills only the elements whose index it
  // took from `next`, so the vector needs no lock.
  std::vector<Player> players(static_cast<size_t>(s.menus));
  std::atomic<int> next{0}, failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      auto client = skyduel::cloud::BlockingClient::Connect(url);
      if (!client) return void(++failed);
      // The atomic increment hands each index to exactly one thread. A thread that fails leaves
      // the loop while the others carry on with the remaining indices.
      for (int i; (i = next++) < s.menus;) {
        // Holds an error only until the first attempt assigns the real answer; it is declared
        // outside the loop so that the last answer is still there to check afterwards.
        skyduel::Result<Json> r = skyduel::MakeError("", "");
        // A registration beyond the address's share waits a moment and asks again.
        for (int attempt = 0; attempt < 100; ++attempt) {
          r = client.value()->Ask(
              Op::Register,
              {{"email", Numbered("m", i).append("@bench.example")}, {"password", "secret1"}});
          // Success and every error other than the rate limit end the loop at once. With 100
          // attempts and 5 ms between them, a player is given up after at least half a second of
          // refusals.
          if (r || r.error().kind != "rate-limited") break;
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!r) {
          std::fprintf(stderr, "player %d: %s\n", i, r.error().message.c_str());
          return void(++failed);
        }
        Player& p = players[static_cast<size_t>(i)];
        p.uid = r.value()["uid"].get<std::string>();
        p.token = r.value()["token"].get<std::string>();
        char id[16];
        std::snprintf(id, sizeof id, "%08d", i);
        // The record starts with onlineStatus 1, the same value Sent starts with, so the first
        // change of a player writes 2 and really alters the stored value.
        Json record = {{"username", Numbered("Pilot_", i)},
                       {"username_lowercase", Numbered("pilot_", i)},
                       {"userID", id},
                       {"accountId", p.uid},
                       {"onlineStatus", 1}};
        if (!client.value()->Ask(Op::Set, {{"path", "users/" + p.uid}, {"value", record}}))
          return void(++failed);
      }
    });
  for (auto& t : threads) t.join();
  // One failure empties the whole list, which the caller takes as the sign of failure: with a
  // player absent, the ring of friends would have a gap.
  if (failed) players.clear();
  return players;
}

// Complete frames taken off the front of `in`, as text.
void TakeFrames(std::string& in, std::vector<std::string>& out) {
  // `at` walks over the complete frames and the buffer is cut once at the end, so many small
  // frames in one read don't each move the remaining bytes.
  size_t at = 0;
  while (in.size() - at >= 2) {
    const auto* p = reinterpret_cast<const unsigned char*>(in.data() + at);
    // The low seven bits of the second byte are the payload length itself up to 125; 126 and 127
    // say that a longer length field follows, most significant byte first.
    size_t header = 2, length = p[1] & 0x7f;
    if (length == 126) {
      if (in.size() - at < 4) break;
      header = 4;
      // For example, the bytes 0x01 0x2C give 1 * 256 + 44 = 300, so with its 4 header bytes the
      // whole frame takes 304.
      length = (size_t{p[2]} << 8) | p[3];
    } else if (length == 127) {
      if (in.size() - at < 10) break;
      header = 10;
      length = 0;
      for (int i = 0; i < 8; ++i) length = (length << 8) | p[2 + i];
    }
    // A frame whose payload has not fully arrived stays in `in`, header included, and is parsed
    // again from its start once more bytes are appended.
    if (in.size() - at < header + length) break;
    out.emplace_back(in, at + header, length);
    at += header + length;
  }
  in.erase(0, at);
}

// The menus over the network: one socket each, read by a few threads.
class Menus {
 public:
  // Menu m belongs to reader m % kReaders, both in the epoll sets and in Pump. One thread at a
  // time therefore touches a Conn's buffer and counters, and they need no lock.
  static constexpr int kReaders = 4;

  Menus(int port, const Settings& s, const std::vector<Player>& players)
      : s_(s), players_(players), conns_(players.size()), sent_(players.size()) {
    for (auto& c : conns_) c.fd = Open(port);
    for (int r = 0; r < kReaders; ++r) epoll_[r] = epoll_create1(0);
    for (size_t m = 0; m < conns_.size(); ++m) {
      epoll_event e{};
      e.events = EPOLLIN;
      // The event carries the menu's index rather than its descriptor, because the readers need
      // the index to find the Conn and, in Read, to work out which friend an event is about.
      e.data.u64 = m;
      epoll_ctl(epoll_[m % kReaders], EPOLL_CTL_ADD, conns_[m].fd, &e);
    }
  }
  ~Menus() {
    for (auto& c : conns_) close(c.fd);
    for (int fd : epoll_) close(fd);
  }

  // To be asked before Subscribe: the constructor stores whatever Open returned and does not
  // report a negative descriptor itself.
  bool allOpen() const {
    for (const auto& c : conns_)
      if (c.fd < 0) return false;
    return true;
  }

  // Each menu signs in with its session, then subscribes to its friends;
  // returns once every subscription has answered and sent its first event.
  bool Subscribe() {
    for (size_t m = 0; m < conns_.size(); ++m)
      if (!WriteAll(conns_[m].fd, Frame(skyduel::cloud::EncodeRequest(
                                      1, Op::Resume, {{"token", players_[m].token}}))))
        return false;
    // The sign-ins go out to all the menus first and are awaited together, so the service works on
    // them side by side; no subscription is sent until every menu has its answer.
    if (!Pump([](Conn& c) { return c.answers >= 1; })) return false;
    for (size_t m = 0; m < conns_.size(); ++m) {
      // All of a menu's subscriptions are gathered into one buffer and written together, rather
      // than with one write for each friend.
      std::string out;
      for (int k = 0; k < s_.friends; ++k) {
        const Player& f = players_[static_cast<size_t>(FriendOf(s_, static_cast<int>(m), k))];
        // Request ids run from 2, since the sign-in took 1, while listener numbers run from 1.
        // Read gets k back by taking 1 from the listener number in an event.
        out += Frame(skyduel::cloud::EncodeRequest(static_cast<std::uint64_t>(k + 2), Op::Listen,
                                                   {{"path", "users/" + f.uid + "/onlineStatus"},
                                                    {"kind", "value"},
                                                    {"listener", k + 1}}));
      }
      if (!WriteAll(conns_[m].fd, out)) return false;
    }
    // The counters are not reset between the two waits, so the sign-in's answer counts here too:
    // 40 friends need 41 answers and 40 first events.
    const int expected = 1 + s_.friends;
    return Pump([&](Conn& c) { return c.answers >= expected && c.events >= s_.friends; });
  }

  // Status changes at the settings' rate, each sent by the player itself;
  // the latency of every event each change causes, in nanoseconds.
  std::vector<std::int64_t> Measure() {
    std::atomic<bool> stop{false};
    // Each reader appends to a vector of its own, and these are joined only after the threads have
    // ended, so recording a latency takes no lock.
    std::vector<std::vector<std::int64_t>> seen(kReaders);
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r)
      readers.emplace_back([&, r] { Read(r, stop, seen[static_cast<size_t>(r)]); });
    // At 100 changes a second this is 10,000,000 ns, or 10 ms between changes.
    const auto interval =
        std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 / s_.changesPerSecond));
    auto next = Clock::now();
    const auto end = next + std::chrono::milliseconds(static_cast<int>(s_.seconds * 1000));
    // Round the ring, so no player changes again within one run.
    for (std::uint64_t n = 0; Clock::now() < end; ++n) {
      const size_t x = n % players_.size();
      Sent& sent = sent_[x];
      // The status alternates between 1 and 2, so each write is a real change and its events can
      // be told from those of the value before.
      const int value = sent.value.load() == 2 ? 1 : 2;
      // The message is built before the clock is read, so encoding it is not part of the latency.
      // Ids from 100 up stay clear of the subscription ids, which end at 41 with 40 friends.
      std::string set = Frame(skyduel::cloud::EncodeRequest(
          n + 100, Op::Set,
          {{"path", "users/" + players_[x].uid + "/onlineStatus"}, {"value", value}}));
      // The time is stored before the value, and both before the write. Read compares the value
      // first and then takes the time, so a reader that sees the new value also finds the time
      // that belongs to it.
      sent.at = NowNanos();
      sent.value = value;
      (void)WriteAll(conns_[x].fd, set);
      // The next moment is counted from the planned one, not from now: after a late write the
      // following sleeps are shorter or skipped, and the average rate holds.
      next += interval;
      std::this_thread::sleep_until(next);
      ++changes_;
    }
    // Events of the last changes may still be on their way, so the readers go on for two seconds
    // before they are told to stop.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    stop = true;
    for (auto& t : readers) t.join();
    std::vector<std::int64_t> all;
    for (auto& v : seen) all.insert(all.end(), v.begin(), v.end());
    return all;
  }
  std::uint64_t changes() const { return changes_; }

 private:
  struct Conn {
    int fd = -1;
    std::string in;
    int answers = 0, events = 0;
  };
  // Written by the sending thread while the readers look at it, hence the atomics. They can't be
  // copied or moved, so `sent_` is built at its full size and never resized.
  struct Sent {
    std::atomic<std::int64_t> at{0};
    std::atomic<int> value{1};
  };

  // Reads every menu until `done` holds for all of them (or nothing comes for 60 s).
  template <class Done>
  bool Pump(Done done) {
    std::atomic<bool> ok{true};
    std::vector<std::thread> threads;
    for (int r = 0; r < kReaders; ++r)
      threads.emplace_back([&, r] {
        std::vector<size_t> mine;
        for (size_t m = static_cast<size_t>(r); m < conns_.size(); m += kReaders) mine.push_back(m);
        size_t finished = 0;
        std::vector<bool> counted(mine.size(), false);
        epoll_event events[256];
        std::vector<std::string> frames;
        char buf[64 * 1024];
        while (finished < mine.size()) {
          int n = epoll_wait(epoll_[r], events, 256, 60000);
          // A timeout and an error both fail the whole wait, but the other readers still run until
          // their own menus are done or they time out too.
          if (n <= 0) return void(ok = false);
          for (int i = 0; i < n; ++i) {
            Conn& c = conns_[events[i].data.u64];
            ssize_t got;
            while ((got = ::recv(c.fd, buf, sizeof buf, 0)) > 0)
              c.in.append(buf, static_cast<size_t>(got));
            frames.clear();
            TakeFrames(c.in, frames);
            // Answers are told from events by their opening characters alone, which spares a full
            // parse of each message while hundreds of thousands arrive.
            for (const std::string& f : frames)
              (f.rfind("{\"id\"", 0) == 0 ? c.answers : c.events) += 1;
          }
          // Counted afresh after every wakeup over all of this reader's menus, so a menu that
          // meets the condition adds one however many frames it received.
          finished = 0;
          for (size_t j = 0; j < mine.size(); ++j) finished += done(conns_[mine[j]]);
        }
      });
    for (auto& t : threads) t.join();
    return ok;
  }

  void Read(int r, const std::atomic<bool>& stop, std::vector<std::int64_t>& out) {
    epoll_event events[256];
    std::vector<std::string> frames;
    char buf[64 * 1024];
    while (!stop) {
      // The short timeout lets the reader notice `stop` within about 100 ms when no events come; a
      // result of zero or less just skips the loop below.
      int n = epoll_wait(epoll_[r], events, 256, 100);
      // Taken once, straight after waking, so every event handled in this wakeup gets the same
      // arrival time and the decoding of earlier ones is not added to later ones.
      const std::int64_t now = NowNanos();
      for (int i = 0; i < n; ++i) {
        const size_t m = events[i].data.u64;
        Conn& c = conns_[m];
        ssize_t got;
        while ((got = ::recv(c.fd, buf, sizeof buf, 0)) > 0)
          c.in.append(buf, static_cast<size_t>(got));
        frames.clear();
        TakeFrames(c.in, frames);
        for (const std::string& f : frames) {
          auto msg = skyduel::cloud::DecodeServerMessage(f);
          // The answers to the players' own writes arrive on the same sockets and are passed over
          // here.
          if (!msg || msg.value().type != skyduel::cloud::ServerMessage::Type::Event) continue;
          const int k = static_cast<int>(msg.value().listener) - 1;
          if (msg.value().initial || k < 0 || k >= s_.friends) continue;
          const Sent& sent = sent_[static_cast<size_t>(FriendOf(s_, static_cast<int>(m), k))];
          const Json& v = msg.value().payload["value"];
          // Only an event with the player's latest value is counted, because `sent.at` holds the
          // time of that change and of no earlier one.
          if (v.is_number_integer() && v.get<int>() == sent.value) out.push_back(now - sent.at);
        }
      }
    }
  }

  // Settings and players are held by reference, so both must outlive this object.
  const Settings& s_;
  const std::vector<Player>& players_;
  std::vector<Conn> conns_;
  std::vector<Sent> sent_;
  int epoll_[kReaders];
  std::uint64_t changes_ = 0;
};

// The same menus and changes on the database engine in-process: from the
// write to the event handed to the menu's connection.
class Sink final : public skyduel::cloud::EventSink {
 public:
  void Deliver(std::string message) override {
    // The clock is read before the lock is taken, so waiting for the mutex does not count as
    // latency. The message is kept as text and decoded after the run.
    const std::int64_t now = NowNanos();
    std::lock_guard lock(mutex_);
    got_.emplace_back(now, std::move(message));
  }
  std::mutex mutex_;
  std::vector<std::pair<std::int64_t, std::string>> got_;
};

struct EngineResult {
  std::vector<std::int64_t> latencies;
  std::uint64_t changes = 0;
  std::size_t listeners = 0;
};

EngineResult EngineStatusLatency(const std::string& dir, const Settings& s,
                                 skyduel::cloud::SyncMode sync) {
  using namespace skyduel::cloud;
  // Each run starts from an empty directory, so no records of an earlier run are in its database.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // Declared before the database that refers to it, so it is destroyed after it.
  auto storage = std::move(OpenStorage("sqlite:engine.db", dir, sync)).value();
  Database db(*storage);
  (void)db.Open();
  std::vector<Identity> who(static_cast<size_t>(s.menus));
  std::atomic<int> written{0};
  for (int i = 0; i < s.menus; ++i) {
    who[static_cast<size_t>(i)] = Identity{Numbered("u", i), false};
    db.Write(who[static_cast<size_t>(i)],
             {WriteOp::Set,
              {"users", who[static_cast<size_t>(i)].uid},
              Json{{"username", Numbered("Pilot_", i)}, {"onlineStatus", 1}},
              {}},
             [&](auto, auto) { ++written; });
  }
  while (written < s.menus) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::vector<std::shared_ptr<Sink>> sinks;
  // Counted up by the callbacks, so the loop below waits for the subscriptions to be answered and
  // not just asked for: 400,000 of them with the defaults.
  std::atomic<int> listening{0};
  for (int m = 0; m < s.menus; ++m) {
    sinks.push_back(std::make_shared<Sink>());
    for (int k = 0; k < s.friends; ++k) {
      const std::string& f = who[static_cast<size_t>(FriendOf(s, m, k))].uid;
      db.Listen(who[static_cast<size_t>(m)],
                {{"users", f, "onlineStatus"},
                 ListenKind::Value,
                 std::nullopt,
                 static_cast<std::uint64_t>(k + 1)},
                sinks.back(), [&](auto) { ++listening; });
    }
  }
  while (listening < s.menus * s.friends) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EngineResult result;
  result.listeners = db.ListenerCount();
  // A player that never changes keeps value 1 and time 0, so a first event left here would pass
  // the comparison at the end and count as a huge latency.
  for (auto& sink : sinks) sink->got_.clear();  // the first events
  // Plain vectors are enough, unlike the atomics in Menus: only this thread writes them, and it
  // compares them with the events itself after the run.
  std::vector<std::int64_t> at(static_cast<size_t>(s.menus), 0);
  std::vector<int> value(static_cast<size_t>(s.menus), 1);
  const auto interval =
      std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 / s.changesPerSecond));
  auto next = Clock::now();
  const auto end = next + std::chrono::milliseconds(static_cast<int>(s.seconds * 1000));
  for (std::uint64_t n = 0; Clock::now() < end; ++n) {
    const size_t x = n % who.size();
    value[x] = value[x] == 2 ? 1 : 2;
    at[x] = NowNanos();
    db.Write(who[x], {WriteOp::Set, {"users", who[x].uid, "onlineStatus"}, Json(value[x]), {}},
             [](auto, auto) {});
    ++result.changes;
    next += interval;
    std::this_thread::sleep_until(next);
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // Delivery is ended before the sinks are read. Decoding this late also keeps its cost out of the
  // measured times.
  db.Stop();
  for (int m = 0; m < s.menus; ++m)
    for (auto& [when, text] : sinks[static_cast<size_t>(m)]->got_) {
      auto msg = DecodeServerMessage(text);
      if (!msg) continue;
      const int k = static_cast<int>(msg.value().listener) - 1;
      if (k < 0 || k >= s.friends) continue;
      const size_t x = static_cast<size_t>(FriendOf(s, m, k));
      // The latest value of the player picks the events that belong to the time in `at`: for a
      // player changed once from 1 to 2, only events carrying 2 are counted.
      if (msg.value().payload["value"] == value[x]) result.latencies.push_back(when - at[x]);
    }
  return result;
}

// One durable write at a time straight on SQLite (WAL, synchronous full),
// at the same pace: the floor under every acknowledged change.
std::vector<std::int64_t> SqliteCommitLatency(const std::string& dir, const Settings& s) {
  sqlite3* db = nullptr;
  std::vector<std::int64_t> out;
  // A database that can't be opened gives an empty result, which Print reports as 0 of 0 events.
  if (sqlite3_open((dir + "/alone.db").c_str(), &db) != SQLITE_OK) return out;
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
               "CREATE TABLE t (k TEXT PRIMARY KEY, v INTEGER);",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* put = nullptr;
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO t VALUES (?, ?)", -1, &put, nullptr);
  // 100 changes a second for 20 s make 2,000 writes. The count is fixed beforehand, while the
  // other runs go by the clock and may make slightly fewer.
  const int writes = static_cast<int>(s.changesPerSecond * s.seconds);
  const auto interval =
      std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 / s.changesPerSecond));
  auto next = Clock::now();
  for (int i = 0; i < writes; ++i) {
    const std::string key = "users/u" + std::to_string(i % s.menus) + "/onlineStatus";
    const std::int64_t start = NowNanos();
    // SQLITE_TRANSIENT makes SQLite take its own copy of the key, so the binding does not depend
    // on the life of the string.
    sqlite3_bind_text(put, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(put, 2, i % 3);
    // No transaction is open around the statement, so it commits by itself and the time measured
    // includes that commit.
    sqlite3_step(put);
    // The statement must be reset before new values can be bound to it on the next round.
    sqlite3_reset(put);
    out.push_back(NowNanos() - start);
    next += interval;
    std::this_thread::sleep_until(next);
  }
  sqlite3_finalize(put);
  sqlite3_close(db);
  return out;
}

// `expected` is the number of changes times the friends: 2,000 changes to 40 menus each make
// 80,000. A smaller count beside it shows events that did not come in time or did not match the
// latest value.
void Print(const char* what, const std::vector<std::int64_t>& v, std::uint64_t expected,
           const char* target) {
  std::printf("%-44s p50 %8.3f ms  p99 %8.3f ms  max %8.3f ms  (%zu of %llu events) %s\n", what,
              PercentileMs(v, 50), PercentileMs(v, 99), PercentileMs(v, 100), v.size(),
              static_cast<unsigned long long>(expected), target);
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--quick") {
      // Eight seconds at the default rate are about 800 changes, still fewer than 2,000 players.
      // Arguments apply in order, so a later --menus or --seconds overrides this.
      s.menus = 2000;
      s.seconds = 8;
    } else if (a == "--menus" && i + 1 < argc) {
      s.menus = std::atoi(argv[++i]);
    } else if (a == "--rate" && i + 1 < argc) {
      s.changesPerSecond = std::atof(argv[++i]);
    } else if (a == "--seconds" && i + 1 < argc) {
      s.seconds = std::atof(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s [--quick] [--menus N] [--rate CHANGES/S] [--seconds S]\n",
                   argv[0]);
      return 2;
    }
  }
  // With 40 menus and 40 friends the last friend would be (m + 1 + 39) % 40 = m, the menu's own
  // player.
  if (s.menus <= s.friends) return std::fprintf(stderr, "--menus must exceed %d\n", s.friends), 2;
  const std::string dir = std::filesystem::temp_directory_path() /
                          ("skyduel-friends-bench-" + std::to_string(getpid()));
  // This also creates `dir` itself, which must exist before the key file is written into it.
  std::filesystem::create_directories(dir + "/server");
  std::ofstream(dir + "/admin.key") << "friends-bench-operator-key\n";
  std::printf(
      "%d menus open, each listening to %d friends (%d subscriptions); %.0f status "
      "changes a second for %.0f s\n",
      s.menus, s.friends, s.menus * s.friends, s.changesPerSecond, s.seconds);

  // A failed subscription only sets the exit code and the in-process runs still go ahead, whereas
  // a service that does not start or a failed registration ends the program at once.
  int code = 0;
  {
    // The block ends the life of the server and the menus' sockets before the in-process runs
    // begin.
    CloudServer server;
    if (!StartCloud(server, dir + "/server", dir + "/admin.key")) {
      std::fprintf(stderr, "skyduel-cloud did not start\n");
      return 1;
    }
    const std::string url = "ws://127.0.0.1:" + std::to_string(server.port);
    auto start = Clock::now();
    std::vector<Player> players = Register(url, s);
    if (players.empty()) return std::fprintf(stderr, "registering the players failed\n"), 1;
    std::printf("players registered in %.1f s\n", Seconds(Clock::now() - start));
    // Comes after `players` so that it is destroyed first, since it keeps a reference to them.
    Menus menus(server.port, s, players);
    start = Clock::now();
    if (!menus.allOpen() || !menus.Subscribe()) {
      std::fprintf(stderr, "the menus could not subscribe\n");
      code = 1;
    } else {
      std::printf("menus signed in and subscribed in %.1f s\n", Seconds(Clock::now() - start));
      std::vector<std::int64_t> net = menus.Measure();
      Print("status change, end to end (network):", net, menus.changes() * s.friends,
            "target p99 <= 1000 ms");
    }
  }
  EngineResult engine = EngineStatusLatency(dir + "/engine", s, skyduel::cloud::SyncMode::Full);
  Print("status change, on the service (in-process):", engine.latencies, engine.changes * s.friends,
        "target p99 <= 5 ms");
  std::printf("  listeners held by the engine: %zu\n", engine.listeners);
  // The service's own share: the same with commits that wait for no disk sync.
  EngineResult unsynced =
      EngineStatusLatency(dir + "/unsynced", s, skyduel::cloud::SyncMode::Normal);
  Print("  the same, commits not synced to disk:", unsynced.latencies, unsynced.changes * s.friends,
        "");
  // Runs last and alone, in the same temporary directory, so the reference commits go to the same
  // file system as the engine's.
  std::vector<std::int64_t> alone = SqliteCommitLatency(dir, s);
  Print("reference: one durable commit on SQLite:", alone, alone.size(), "");
  // The 99th percentile of the synced engine run is divided by this one: 6 ms against 4 ms prints
  // 1.50. The check below keeps a zero from being the divisor.
  const double commit = PercentileMs(alone, 99);
  if (commit > 0)
    std::printf("  ratio of the service's p99 to the commit's p99: %.2f\n",
                PercentileMs(engine.latencies, 99) / commit);
  std::filesystem::remove_all(dir);
  return code;
}

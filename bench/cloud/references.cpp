// The same operations without the network: the database engine in-process,
// and SQLite alone.
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

#include "bench/cloud/bench_util.h"
#include "services/cloud/database.h"

namespace skyduel::bench {
namespace {

using cloud::Database;
using cloud::Identity;
using cloud::Json;
using cloud::WriteOp;
using skyduel::Result;

const Identity kOperator{"", true};

// Owns a database on its own SQLite file in `dir`, opened with full sync. The benchmarks each
// create one, so they do not share stored data.
struct Engine {
  explicit Engine(const std::string& dir, const std::string& name) {
    storage = std::move(cloud::OpenStorage("sqlite:" + name, dir, cloud::SyncMode::Full)).value();
    db = std::make_unique<Database>(*storage);
    (void)db->Open();
  }
  // Turns the callback into a blocking call. It cannot return earlier, because the callback writes
  // to `done` on this stack frame. The outcome of the write is not looked at.
  void WriteAndWait(cloud::Path path, Json value) {
    std::atomic<bool> done{false};
    db->Write(kOperator, {WriteOp::Set, std::move(path), std::move(value), {}},
              [&](auto, auto) { done = true; });
    while (!done) std::this_thread::yield();
  }
  // Declared before `db`, which is built on a reference to it: members are destroyed in reverse
  // order, so the database goes first.
  std::unique_ptr<cloud::Storage> storage;
  std::unique_ptr<Database> db;
};

// Receives the events of all listeners in EngineListenerLatency and records the time since each
// written value, which is the writer's NowNanos. The mutex guards `latencies` between deliveries
// and the final reading.
class LatencySink final : public cloud::EventSink {
 public:
  void Deliver(std::string message) override {
    auto m = cloud::DecodeServerMessage(message);
    // The first event of a listener reports what an earlier round stored.
    if (!m || m.value().initial) return;
    const Json& v = m.value().payload["value"];
    // Only integers can be send times; an absent value, for instance, is passed over.
    if (!v.is_number_integer()) return;
    std::lock_guard lock(mutex);
    latencies.push_back(NowNanos() - v.get<std::int64_t>());
  }
  std::mutex mutex;
  std::vector<std::int64_t> latencies;
};

}  // namespace

// Stores the same 1000 users as the network benchmark before the clock starts, then lets each
// thread read random ones. The rate covers all threads: 4 threads with 100,000 reads each in 0.5 s
// give 800,000 a second.
double EngineReadsPerSecond(const std::string& dir, int threads, int perThread) {
  Engine e(dir, "engine_reads.db");
  Json users = Json::object();
  for (int i = 0; i < 1000; ++i)
    users[std::string("u") + std::to_string(i)] = {
        {"onlineStatus", i % 3}, {"username", std::string("Pilot_") + std::to_string(i)}};
  e.WriteAndWait({"users"}, users);
  std::vector<std::thread> workers;
  auto start = Clock::now();
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      // Each thread has its own generator, seeded by its number, so threads share no random state
      // and repeat their sequence in every run.
      std::mt19937 rng(static_cast<unsigned>(t));
      std::size_t bytes = 0;
      for (int i = 0; i < perThread; ++i) {
        // Nothing waits for the callback, so this relies on Get running it before returning: it
        // refers to `bytes` and the loop's generator-made path is already gone afterwards.
        e.db->Get(kOperator,
                  {"users", std::string("u") + std::to_string(rng() % 1000), "onlineStatus"},
                  [&](Result<Json> r) {
                    bytes += r.value().dump().size();  // the server sends text too
                  });
      }
      // A thread that read nothing has no valid rate to report; the check also gives the dumped
      // text a use.
      if (bytes == 0) std::abort();
    });
  for (auto& w : workers) w.join();
  return threads * static_cast<double>(perThread) / Seconds(Clock::now() - start);
}

double EngineWritesPerSecond(const std::string& dir, int threads, int perThread) {
  Engine e(dir, "engine_writes.db");
  std::vector<std::thread> workers;
  auto start = Clock::now();
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      // 64 in flight per writer, as the network clients keep; blocked while
      // waiting, as a network client is on its socket.
      std::atomic<int> acknowledged{0};
      // Blocks until at least `count` writes are acknowledged. wait returns when the value differs
      // from `seen`, which may still be too few, so the loop loads and compares again.
      auto awaitAcknowledged = [&](int count) {
        for (int seen = acknowledged.load(); seen < count; seen = acknowledged.load())
          acknowledged.wait(seen);
      };
      for (int i = 0; i < perThread; ++i) {
        // For i up to 63 the argument is zero or less and nothing blocks. At i = 64 it is 1, so
        // the 65th write waits for the first acknowledgement and at most 64 are outstanding.
        awaitAcknowledged(i - 64 + 1);
        e.db->Write(
            kOperator,
            {WriteOp::Set,
             {"bench", std::string("w") + std::to_string(t), std::string("k") + std::to_string(i)},
             i,
             {}},
            [&](auto, auto) {
              acknowledged.fetch_add(1);
              acknowledged.notify_one();
            });
      }
      // Waits for the last writes too, so the measured time covers acknowledged writes and not
      // merely submitted ones.
      awaitAcknowledged(perThread);
    });
  for (auto& w : workers) w.join();
  return threads * static_cast<double>(perThread) / Seconds(Clock::now() - start);
}

// The in-process counterpart of NetworkListenerLatency: each subscriber listens on its own path,
// and writes carrying their send time go to random ones at a fixed rate. One sink serves all
// listeners, told apart by path and id.
LatencyResult EngineListenerLatency(const std::string& dir, int subscribers, double writesPerSecond,
                                    double seconds) {
  Engine e(dir, std::string("engine_listen_") + std::to_string(subscribers) + ".db");
  auto sink = std::make_shared<LatencySink>();
  for (int s = 0; s < subscribers; ++s)
    e.db->Listen(kOperator,
                 {{"subs", std::string("s") + std::to_string(s), "t"},
                  cloud::ListenKind::Value,
                  {},
                  static_cast<std::uint64_t>(s + 1)},
                 sink, [](Result<std::uint64_t>) {});
  std::mt19937 rng(7);
  const auto interval = std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 / writesPerSecond));
  auto next = Clock::now();
  const auto end = next + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (Clock::now() < end) {
    e.db->Write(kOperator,
                {WriteOp::Set,
                 {"subs", std::string("s") + std::to_string(rng() % subscribers), "t"},
                 NowNanos(),
                 {}},
                [](auto, auto) {});
    next += interval;
    // Sleeps until a planned moment, not for a duration, so time spent in Write does not add up. A
    // loop that falls behind catches up because sleep_until returns at once for a past time.
    std::this_thread::sleep_until(next);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Listeners are still registered here, so a delivery could arrive while the percentiles are
  // worked out.
  std::lock_guard lock(sink->mutex);
  return LatencyResult{PercentileMs(sink->latencies, 50), PercentileMs(sink->latencies, 99),
                       sink->latencies.size()};
}

// Measures single-threaded lookups by primary key through one prepared statement, as a floor for
// what the engine adds.
double SqliteReadsPerSecond(const std::string& dir, int reads) {
  sqlite3* db = nullptr;
  sqlite3_open((dir + "/sqlite_reads.db").c_str(), &db);
  // The closing BEGIN puts the inserts below into one transaction, committed once. The file must
  // not already contain table `t`: sqlite3_exec stops at the first error and would not reach
  // BEGIN.
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; CREATE TABLE t(path TEXT PRIMARY KEY, value TEXT) WITHOUT "
               "ROWID; BEGIN;",
               nullptr, nullptr, nullptr);
  for (int i = 0; i < 1000; ++i) {
    std::string sql = std::string("INSERT INTO t VALUES('users/u") + std::to_string(i) +
                      std::string("/onlineStatus','") + std::to_string(i % 3) + "')";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT value FROM t WHERE path = ?1", -1, &select, nullptr);
  std::mt19937 rng(1);
  std::size_t bytes = 0;
  auto start = Clock::now();
  for (int i = 0; i < reads; ++i) {
    std::string key = std::string("users/u") + std::to_string(rng() % 1000) + "/onlineStatus";
    sqlite3_bind_text(select, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(select) == SQLITE_ROW)
      bytes += static_cast<std::size_t>(sqlite3_column_bytes(select, 0));
    // A statement has to be reset before it can be bound again for the next key.
    sqlite3_reset(select);
  }
  double rate = reads / Seconds(Clock::now() - start);
  sqlite3_finalize(select);
  sqlite3_close(db);
  // Zero bytes mean no row was found, so the speed of empty lookups is not reported as a result.
  return bytes ? rate : 0;
}

// Writers put rows in a queue and a single committer stores many of them per transaction, so one
// sync serves a whole batch. Each writer keeps at most `window` rows unacknowledged. With 4
// writers and a window of 64, no batch can exceed 256 rows.
double SqliteGroupCommitWritesPerSecond(const std::string& dir, int threads, int window,
                                        int perThread) {
  sqlite3* db = nullptr;
  sqlite3_open((dir + "/sqlite_group_commit.db").c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; CREATE TABLE t(path TEXT PRIMARY "
               "KEY, value TEXT) WITHOUT ROWID;",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO t VALUES(?1, ?2)", -1, &insert, nullptr);
  struct Write {
    std::string path;
    int value;
    // Points to the counter of the writer that queued the row, so the committer can wake exactly
    // that thread.
    std::atomic<int>* acknowledged;
  };
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Write> queue;
  bool done = false;
  std::thread committer([&] {
    std::vector<Write> batch;
    while (true) {
      {
        std::unique_lock lock(mutex);
        ready.wait(lock, [&] { return done || !queue.empty(); });
        // An empty queue after the wait means `done` is set. Rows still queued at that point are
        // committed first, so none is dropped.
        if (queue.empty()) return;
        // The cap bounds one transaction; the rest stays queued for the next round. The lock ends
        // with this block, so writers can go on queueing during the commit.
        while (!queue.empty() && batch.size() < 1024) {
          batch.push_back(std::move(queue.front()));
          queue.pop_front();
        }
      }
      sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      for (const auto& w : batch) {
        sqlite3_bind_text(insert, 1, w.path.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, w.value);
        sqlite3_step(insert);
        sqlite3_reset(insert);
      }
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
      // Acknowledging comes after COMMIT, since with synchronous=FULL that is when the rows have
      // been synced. Doing it earlier would let writers run ahead of the disk.
      for (auto& w : batch) {
        w.acknowledged->fetch_add(1);
        w.acknowledged->notify_one();
      }
      batch.clear();
    }
  });
  std::vector<std::thread> writers;
  auto start = Clock::now();
  for (int t = 0; t < threads; ++t)
    writers.emplace_back([&, t] {
      std::atomic<int> acknowledged{0};
      // Blocked while waiting, as a network client is on its socket.
      auto awaitAcknowledged = [&](int limit) {
        for (int seen = acknowledged.load(); seen < limit; seen = acknowledged.load())
          acknowledged.wait(seen);
      };
      for (int i = 0; i < perThread; ++i) {
        awaitAcknowledged(i - window + 1);
        {
          std::lock_guard lock(mutex);
          queue.push_back({std::string("bench/w") + std::to_string(t) + "/k" + std::to_string(i), i,
                           &acknowledged});
        }
        ready.notify_one();
      }
      awaitAcknowledged(perThread);
    });
  for (auto& w : writers) w.join();
  // Taken before the shutdown below, so stopping the committer is not part of the measured time.
  double rate = threads * static_cast<double>(perThread) / Seconds(Clock::now() - start);
  {
    // Set under the mutex so the change cannot fall between the committer's check and its going to
    // sleep, which would lose the wake-up.
    std::lock_guard lock(mutex);
    done = true;
  }
  ready.notify_one();
  // The committer uses `insert` and `db`, so it must have ended before they are released.
  committer.join();
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return rate;
}

}  // namespace skyduel::bench

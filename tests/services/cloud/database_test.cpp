// The tree database on real SQLite storage, without the network.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "services/cloud/database.h"
#include "services/cloud/query.h"
#include "tests/services/cloud/temp_dir.h"

namespace skyduel::cloud {
namespace {

// Counts commits, can be told to fail them (and every read-back), and
// holds them while `gate` is locked: the storage a test breaks.
class FaultyStorage final : public Storage {
 public:
  explicit FaultyStorage(std::unique_ptr<Storage> real) : real_(std::move(real)) {}
  std::atomic<int> commits{0};
  std::atomic<bool> failCommits{false};
  std::atomic<bool> failLoads{false};
  std::mutex gate;

  Result<Json> LoadTree() override {
    if (failLoads) return MakeError("unavailable", "connection lost");
    return real_->LoadTree();
  }
  Status CommitTree(const std::vector<TreeWrite>& writes) override {
    { std::lock_guard hold(gate); }
    ++commits;
    if (failCommits) return MakeError("unavailable", "disk full");
    return real_->CommitTree(writes);
  }
  Result<std::optional<AccountRecord>> FindAccountByEmail(const std::string& e) override {
    return real_->FindAccountByEmail(e);
  }
  Result<std::optional<AccountRecord>> FindAccountByUid(const std::string& u) override {
    return real_->FindAccountByUid(u);
  }
  Result<std::optional<AccountRecord>> FindAccountByIdentity(const std::string& i,
                                                             const std::string& s) override {
    return real_->FindAccountByIdentity(i, s);
  }
  Status InsertAccount(const AccountRecord& a) override { return real_->InsertAccount(a); }
  Status UpdateDisplayName(const std::string& u, const std::string& n) override {
    return real_->UpdateDisplayName(u, n);
  }
  Status InsertSession(const SessionRecord& s) override { return real_->InsertSession(s); }
  Result<std::optional<SessionRecord>> FindSession(const std::string& h) override {
    return real_->FindSession(h);
  }
  Status DeleteSession(const std::string& h) override { return real_->DeleteSession(h); }
  Status DeleteExpiredSessions(std::int64_t now) override {
    return real_->DeleteExpiredSessions(now);
  }

 private:
  std::unique_ptr<Storage> real_;
};

class Collector final : public EventSink {
 public:
  void Deliver(std::string message) override {
    std::lock_guard lock(mutex_);
    events_.push_back(DecodeServerMessage(message).value());
  }
  std::vector<ServerMessage> Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<ServerMessage> events_;
};

const Identity kOperator{"", true};

// Long enough for a loaded machine; a write that never answers fails the test.
constexpr auto kAnswerDeadline = std::chrono::seconds(60);

Result<Json> WriteAndWait(Database& db, const Identity& who, WriteRequest w) {
  auto done = std::make_shared<std::promise<Result<Json>>>();
  auto answer = done->get_future();
  db.Write(who, std::move(w), [done](Result<Json> r, Json) { done->set_value(std::move(r)); });
  if (answer.wait_for(kAnswerDeadline) != std::future_status::ready)
    return MakeError("timeout", "the write was never answered");
  return answer.get();
}

Result<Json> GetAndWait(Database& db, const Identity& who, const Path& path) {
  std::promise<Result<Json>> done;
  db.Get(who, path, [&](Result<Json> r) { done.set_value(std::move(r)); });
  return done.get_future().get();
}

class CloudDatabase : public ::testing::Test {
 protected:
  std::unique_ptr<FaultyStorage> Open() {
    auto s = OpenStorage("", dir_.path(), SyncMode::Full);
    EXPECT_TRUE(s.ok());
    return std::make_unique<FaultyStorage>(std::move(s).value());
  }
  test::TempDir dir_;
};

TEST_F(CloudDatabase, WritesAreDurableAcrossReopen) {
  {
    auto storage = Open();
    Database db(*storage);
    ASSERT_TRUE(db.Open().ok());
    ASSERT_TRUE(WriteAndWait(db, kOperator,
                             {WriteOp::Set, {"users", "u"}, {{"a", {{"b", 1}}}, {"c", "x"}}, {}})
                    .ok());
    ASSERT_TRUE(
        WriteAndWait(db, kOperator, {WriteOp::Set, {"users", "u", "c", "deeper"}, true, {}}).ok());
    ASSERT_TRUE(
        WriteAndWait(db, kOperator, {WriteOp::Remove, {"users", "u", "a"}, nullptr, {}}).ok());
    ASSERT_TRUE(WriteAndWait(db, kOperator, {WriteOp::Set, {"users", "w"}, 5, {}}).ok());
    // Each kind of replacement, which the storage does with its own deletes:
    // scalar by object, object by scalar, scalar by scalar, absent by object,
    // and a scalar replaced by an object that then goes (no row of the
    // scalar may come back).
    for (auto [path, value] :
         std::vector<std::pair<Path, Json>>{{{"users", "v"}, 1},
                                            {{"users", "v"}, {{"x", {{"y", 1}}}}},
                                            {{"users", "v", "x"}, "flat"},
                                            {{"users", "v", "x"}, "flatter"},
                                            {{"users", "t", "deep", "er"}, true},
                                            {{"users", "t"}, 2},
                                            {{"users", "s"}, 1},
                                            {{"users", "s", "x"}, 1},
                                            {{"users", "s", "x"}, nullptr}})
      ASSERT_TRUE(WriteAndWait(db, kOperator, {WriteOp::Set, path, value, {}}).ok());
  }
  auto storage = Open();
  Database db(*storage);
  ASSERT_TRUE(db.Open().ok());
  EXPECT_EQ(
      GetAndWait(db, kOperator, {"users"}).value()["value"],
      Json({{"u", {{"c", {{"deeper", true}}}}}, {"w", 5}, {"v", {{"x", "flatter"}}}, {"t", 2}}));
}

TEST_F(CloudDatabase, ConcurrentWritesShareCommits) {
  auto storage = Open();
  Database db(*storage);
  ASSERT_TRUE(db.Open().ok());
  constexpr int kWrites = 2000;
  std::atomic<int> acknowledged{0}, answered{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < 8; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < kWrites / 8; ++i)
        db.Write(kOperator,
                 {WriteOp::Set, {"k", std::to_string(t) + "_" + std::to_string(i)}, i, {}},
                 [&](Result<Json> r, Json) {
                   acknowledged += r.ok();
                   ++answered;
                 });
    });
  for (auto& w : writers) w.join();
  auto deadline = std::chrono::steady_clock::now() + kAnswerDeadline;
  while (answered < kWrites && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(acknowledged.load(), kWrites) << answered.load() << " of the writes were answered";
  EXPECT_LT(storage->commits.load(), kWrites);
  EXPECT_EQ(GetAndWait(db, kOperator, {"k"}).value()["value"].size(), static_cast<size_t>(kWrites));
}

TEST_F(CloudDatabase, FailedCommitIsReportedAndLeavesTheOldValue) {
  auto storage = Open();
  Database db(*storage);
  ASSERT_TRUE(db.Open().ok());
  auto sink = std::make_shared<Collector>();
  ASSERT_TRUE(WriteAndWait(db, kOperator, {WriteOp::Set, {"users", "u", "gold"}, 10, {}}).ok());
  ASSERT_TRUE(db.Listen(kOperator, {{"users", "u", "gold"}, ListenKind::Value, {}, 1}, sink).ok());
  // The store is gone: it refuses the commit and cannot be read back.
  storage->failCommits = true;
  storage->failLoads = true;
  std::promise<Result<Json>> later;
  storage->gate.lock();
  db.Write(kOperator, {WriteOp::Set, {"users", "u", "gold"}, 99, {}}, [](Result<Json>, Json) {});
  db.Write(kOperator, {WriteOp::Set, {"users", "u", "silver"}, 5, {}},
           [&](Result<Json> r, Json) { later.set_value(std::move(r)); });
  storage->gate.unlock();
  auto failed = later.get_future().get();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind, "unavailable");
  EXPECT_EQ(failed.error().message.find("disk"), std::string::npos) << "storage detail leaked";
  EXPECT_EQ(GetAndWait(db, kOperator, {"users", "u"}).value()["value"], Json({{"gold", 10}}));
  // The listener never saw 99; it was told the value again instead.
  for (const auto& e : sink->Events()) EXPECT_EQ(e.payload["value"], 10);
  storage->failCommits = false;
  EXPECT_TRUE(WriteAndWait(db, kOperator, {WriteOp::Set, {"users", "u", "gold"}, 11, {}}).ok());
}

TEST_F(CloudDatabase, ARefusedWriteOfSeveralPathsIsUndoneOnEveryPath) {
  auto storage = Open();
  Database db(*storage);
  ASSERT_TRUE(db.Open().ok());
  ASSERT_TRUE(WriteAndWait(db, kOperator, {WriteOp::Set, {"users", "u", "gold"}, 10, {}}).ok());
  storage->failCommits = true;
  storage->gate.lock();
  std::promise<Result<Json>> both, behind;
  db.WriteAll(kOperator,
              {{WriteOp::Set, {"users", "u", "gold"}, 99, {}},
               {WriteOp::Set, {"ledger", "u", "t1"}, true, {}}},
              [&](Result<Json> r, Json) { both.set_value(std::move(r)); });
  db.Write(kOperator, {WriteOp::Set, {"users", "u", "silver"}, 5, {}},
           [&](Result<Json> r, Json) { behind.set_value(std::move(r)); });
  storage->gate.unlock();
  EXPECT_FALSE(both.get_future().get().ok());
  EXPECT_FALSE(behind.get_future().get().ok());
  EXPECT_EQ(GetAndWait(db, kOperator, {"users", "u"}).value()["value"], Json({{"gold", 10}}));
  EXPECT_TRUE(GetAndWait(db, kOperator, {"ledger"}).value()["value"].is_null());
}

TEST_F(CloudDatabase, NothingIsReadBeforeItIsDurable) {
  auto storage = Open();
  Database db(*storage);
  ASSERT_TRUE(db.Open().ok());
  const Path gold{"users", "u", "gold"};
  ASSERT_TRUE(WriteAndWait(db, kOperator, {WriteOp::Set, gold, 1, {}}).ok());
  // 2 is written and kept, then 3 is written and refused.
  for (bool commitFails : {false, true}) {
    const int written = commitFails ? 3 : 2;
    SCOPED_TRACE(commitFails ? "the commit fails" : "the commit succeeds");
    storage->failCommits = commitFails;
    storage->gate.lock();  // the next commit waits here
    std::atomic<bool> acknowledged{false};
    db.Write(kOperator, {WriteOp::Set, gold, written, {}},
             [&](Result<Json>, Json) { acknowledged = true; });
    std::promise<Result<Json>> read, query;
    db.Get(kOperator, gold, [&](Result<Json> r) { read.set_value(std::move(r)); });
    db.RunQuery(kOperator, {"users"}, Query{"gold", Json(written), {}, {}, 0},
                [&](Result<Json> r) { query.set_value(std::move(r)); });
    auto sink = std::make_shared<Collector>();
    ASSERT_TRUE(db.Listen(kOperator, {gold, ListenKind::Value, {}, 9}, sink).ok());
    auto readFuture = read.get_future();
    auto queryFuture = query.get_future();
    // Nothing that saw the write has left while its commit is held.
    EXPECT_EQ(readFuture.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_EQ(queryFuture.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_TRUE(sink->Events().empty());
    EXPECT_FALSE(acknowledged);
    storage->gate.unlock();
    auto r = readFuture.get();
    auto q = queryFuture.get();
    if (commitFails) {
      EXPECT_EQ(r.error().kind, "unavailable");
      EXPECT_EQ(q.error().kind, "unavailable");
    } else {
      EXPECT_EQ(r.value()["value"], 2);
      EXPECT_EQ(q.value()["children"].size(), 1u);
    }
    while (!acknowledged || sink->Events().empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto events = sink->Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().payload["value"], 2);
  }
}

TEST_F(CloudDatabase, CompareAndSetReportsTheCurrentValueOnConflict) {
  auto storage = Open();
  Database db(*storage);
  ASSERT_TRUE(db.Open().ok());
  ASSERT_TRUE(WriteAndWait(db, kOperator, {WriteOp::Set, {"b"}, {{"gold", 5}}, {}}).ok());
  std::promise<Json> current;
  db.Write(kOperator, {WriteOp::CompareAndSet, {"b"}, {{"gold", 7}}, {{"gold", 4}}},
           [&](Result<Json> r, Json c) {
             EXPECT_EQ(r.error().kind, "conflict");
             current.set_value(c);
           });
  EXPECT_EQ(current.get_future().get(), Json({{"gold", 5}}));
  EXPECT_TRUE(
      WriteAndWait(db, kOperator, {WriteOp::CompareAndSet, {"b"}, {{"gold", 7}}, {{"gold", 5}}})
          .ok());
}

TEST_F(CloudDatabase, AWriteOfSeveralPathsIsCommittedWholeOrNotAtAll) {
  auto storage = Open();
  Database db(*storage);
  ASSERT_TRUE(db.Open().ok());
  const Path gold{"users", "u", "gold"}, mark{"ledger", "u", "t1"};
  ASSERT_TRUE(WriteAndWait(db, kOperator, {WriteOp::Set, gold, 50, {}}).ok());
  Json current;
  auto writeAll = [&](std::vector<WriteRequest> writes, const Identity& who = kOperator) {
    std::promise<Result<Json>> done;
    db.WriteAll(who, std::move(writes), [&](Result<Json> r, Json c) {
      current = c;
      done.set_value(std::move(r));
    });
    return done.get_future().get();
  };
  auto value = [&](const Path& p) { return GetAndWait(db, kOperator, p).value()["value"]; };
  struct Case {
    const char* what;
    std::vector<WriteRequest> writes;
    const char* kind;
  };
  const Case refused[] = {
      {"the second expectation fails",
       {{WriteOp::CompareAndSet, gold, 750, 50}, {WriteOp::CompareAndSet, mark, true, false}},
       "conflict"},
      {"the paths overlap",
       {{WriteOp::Set, {"users", "u"}, 1, {}}, {WriteOp::Set, gold, 2, {}}},
       "bad-request"},
      {"an append", {{WriteOp::Push, {"ledger"}, 1, {}}}, "bad-request"},
      {"a player writes where players may not",
       {{WriteOp::Set, {"users", "u", "x"}, 1, {}}, {WriteOp::Set, mark, true, {}}},
       "denied"},
  };
  for (const auto& c : refused) {
    const Identity who = std::string(c.kind) == "denied" ? Identity{"u", false} : kOperator;
    auto r = writeAll(c.writes, who);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error().kind, c.kind) << c.what;
    EXPECT_EQ(value(gold), 50) << c.what << ": nothing of it was applied";
    EXPECT_TRUE(value(mark).is_null()) << c.what;
  }
  EXPECT_EQ(writeAll({{WriteOp::CompareAndSet, gold, 750, 49}}).error().kind, "conflict");
  EXPECT_EQ(current, 50) << "a conflict tells what is there";

  auto sink = std::make_shared<Collector>();
  ASSERT_TRUE(db.Listen(kOperator, {gold, ListenKind::Value, {}, 1}, sink).ok());
  const int commits = storage->commits.load();
  ASSERT_TRUE(
      writeAll({{WriteOp::CompareAndSet, gold, 750, 50}, {WriteOp::CompareAndSet, mark, true, {}}})
          .ok());
  EXPECT_EQ(storage->commits.load(), commits + 1) << "one transaction";
  EXPECT_EQ(value(gold), 750);
  EXPECT_EQ(value(mark), true);
  EXPECT_EQ(sink->Events().back().payload["value"], 750);

  storage->failCommits = true;
  EXPECT_FALSE(writeAll({{WriteOp::Set, gold, 1, {}}, {WriteOp::Set, mark, false, {}}}).ok());
  storage->failCommits = false;
  EXPECT_EQ(value(gold), 750);
  EXPECT_EQ(value(mark), true);
}

TEST_F(CloudDatabase, StoppedDatabaseRefusesWritesButKeepsAcceptedOnes) {
  auto storage = Open();
  Database db(*storage);
  ASSERT_TRUE(db.Open().ok());
  std::atomic<int> ok{0};
  for (int i = 0; i < 100; ++i)
    db.Write(kOperator, {WriteOp::Set, {"k", std::to_string(i)}, i, {}},
             [&](Result<Json> r, Json) { ok += r.ok(); });
  db.Stop();
  EXPECT_EQ(ok.load(), 100);
  EXPECT_EQ(WriteAndWait(db, kOperator, {WriteOp::Set, {"late"}, 1, {}}).error().kind,
            "unavailable");
}

}  // namespace
}  // namespace skyduel::cloud

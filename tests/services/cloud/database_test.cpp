// The tree database on real storage (SQLite, and PostgreSQL in the run's
// server), without the network.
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
#include "tests/services/cloud/test_postgres.h"

namespace skyduel::cloud {
namespace {

// Counts commits, can be told to fail them (and every read-back), and
// holds them while `gate` is locked: the storage a test breaks.
class FaultyStorage final : public Storage {
 public:
  explicit FaultyStorage(std::unique_ptr<Storage> real) : real_(std::move(real)) {}
  // The flags and the counter are atomic because commits run on another thread than the test:
  // db.Write returns even while the test holds `gate`.
  std::atomic<int> commits{0};
  std::atomic<bool> failCommits{false};
  std::atomic<bool> failLoads{false};
  std::mutex gate;

  Result<StoredTree> Load() override {
    // Refuses only the full read of the tree. Accounts, sessions and the change log still go to
    // the real storage.
    if (failLoads) return MakeError("unavailable", "connection lost");
    return real_->Load();
  }
  Result<ChangeLog> BeginCommit(std::uint64_t after) override { return real_->BeginCommit(after); }
  bool Shared() const override { return real_->Shared(); }
  Result<ChangeLog> ChangesAfter(std::uint64_t after) override {
    return real_->ChangesAfter(after);
  }
  void Watch(StorageEvents events) override { real_->Watch(std::move(events)); }
  // Passes through the gate and lets go of it at once, so a test can hold a commit back but never
  // holds up the real one. failCommits is read after the gate, which means a waiting commit obeys
  // the value the flag has when it is let through.
  Status FinishCommit(const std::vector<TreeWrite>& writes) override {
    { std::lock_guard hold(gate); }
    // Counts attempts, refused ones included. A refusal returns before the real storage sees the
    // writes, so nothing of them is kept.
    ++commits;
    if (failCommits) return MakeError("unavailable", "disk full");
    return real_->FinishCommit(writes);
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

// Stands in for a connected client. Messages may arrive on a database thread, so the list is
// locked and Events() returns a copy that a test can walk while more come in.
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

// The flag, not the name, gives it the right to write anywhere; a player looks like Identity{"u",
// false} and is held to the access rules.
const Identity kOperator{"", true};

// Long enough for a loaded machine; a write that never answers fails the test.
constexpr auto kAnswerDeadline = std::chrono::seconds(60);

Result<Json> WriteAndWait(Database& db, const Identity& who, WriteRequest w) {
  // Shared with the callback because this function may give up first: an answer after the deadline
  // would otherwise write to a promise that no longer exists.
  auto done = std::make_shared<std::promise<Result<Json>>>();
  auto answer = done->get_future();
  db.Write(who, std::move(w), [done](Result<Json> r, Json) { done->set_value(std::move(r)); });
  if (answer.wait_for(kAnswerDeadline) != std::future_status::ready)
    return MakeError("timeout", "the write was never answered");
  return answer.get();
}

// Waits with no deadline, and that is why the promise can live on the stack: the function cannot
// return before the callback has run.
Result<Json> GetAndWait(Database& db, const Identity& who, const Path& path) {
  std::promise<Result<Json>> done;
  db.Get(who, path, [&](Result<Json> r) { done.set_value(std::move(r)); });
  return done.get_future().get();
}

// Returns the future without waiting, so a test can check that the listener has not been accepted
// yet. The promise is shared because it must outlive this call.
std::future<Result<std::uint64_t>> StartListening(Database& db, const Identity& who,
                                                  ListenRequest request,
                                                  std::shared_ptr<EventSink> sink) {
  auto done = std::make_shared<std::promise<Result<std::uint64_t>>>();
  db.Listen(who, std::move(request), sink,
            [done](Result<std::uint64_t> id) { done->set_value(std::move(id)); });
  return done->get_future();
}

Result<std::uint64_t> ListenAndWait(Database& db, const Identity& who, ListenRequest request,
                                    std::shared_ptr<EventSink> sink) {
  return StartListening(db, who, std::move(request), std::move(sink)).get();
}

class CloudDatabase : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgres") SKYDUEL_NEED_POSTGRES(postgres_);
  }
  // Both backends belong to the fixture, so calling Open() again within a test reaches the data
  // that the first call left, which is how reopening is tested.
  std::unique_ptr<FaultyStorage> Open() {
    auto s =
        OpenStorage(GetParam() == "postgres" ? postgres_.Url() : "", dir_.path(), SyncMode::Full);
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error().message);
    return std::make_unique<FaultyStorage>(std::move(s).value());
  }
  test::TempDir dir_;
  test::PostgresDatabase postgres_;
};

TEST_P(CloudDatabase, WritesAreDurableAcrossReopen) {
  {
    // The storage is declared before the database, so at the end of this block the database is
    // destroyed first and what follows starts from stored data alone.
    auto storage = Open();
    Database db(*storage);
    ASSERT_TRUE(db.Open().ok());
    // Leaves users/u as {a: {b: 1}, c: "x"}. The next write goes below c, which turns the text "x"
    // into an object, and the removal then takes a away, so only {c: {deeper: true}} remains.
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
  // v went from 1 to an object whose x ended as "flatter", and t from a nested object to 2. s
  // became an object with the single child x; setting that to null removed it, and with no
  // children left s is gone too.
  EXPECT_EQ(
      GetAndWait(db, kOperator, {"users"}).value()["value"],
      Json({{"u", {{"c", {{"deeper", true}}}}}, {"w", 5}, {"v", {{"x", "flatter"}}}, {"t", 2}}));
}

TEST_P(CloudDatabase, ConcurrentWritesShareCommits) {
  auto storage = Open();
  Database db(*storage);
  ASSERT_TRUE(db.Open().ok());
  constexpr int kWrites = 2000;
  std::atomic<int> acknowledged{0}, answered{0};
  std::vector<std::thread> writers;
  // Eight threads send 250 writes each without waiting for answers, every one to its own key, so
  // that many are pending while a commit runs.
  for (int t = 0; t < 8; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < kWrites / 8; ++i)
        db.Write(kOperator,
                 {WriteOp::Set, {"k", std::to_string(t) + "_" + std::to_string(i)}, i, {}},
                 [&](Result<Json> r, Json) {
                   // `answered` goes up last, so once it reaches 2000 `acknowledged` is final as
                   // well.
                   acknowledged += r.ok();
                   ++answered;
                 });
    });
  for (auto& w : writers) w.join();
  auto deadline = std::chrono::steady_clock::now() + kAnswerDeadline;
  while (answered < kWrites && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(acknowledged.load(), kWrites) << answered.load() << " of the writes were answered";
  // Fewer commits than writes shows that several writes went into one transaction; the exact
  // number depends on timing and is not checked.
  EXPECT_LT(storage->commits.load(), kWrites);
  EXPECT_EQ(GetAndWait(db, kOperator, {"k"}).value()["value"].size(), static_cast<size_t>(kWrites));
}

TEST_P(CloudDatabase, FailedCommitIsReportedAndLeavesTheOldValue) {
  auto storage = Open();
  Database db(*storage);
  ASSERT_TRUE(db.Open().ok());
  auto sink = std::make_shared<Collector>();
  ASSERT_TRUE(WriteAndWait(db, kOperator, {WriteOp::Set, {"users", "u", "gold"}, 10, {}}).ok());
  ASSERT_TRUE(
      ListenAndWait(db, kOperator, {{"users", "u", "gold"}, ListenKind::Value, {}, 1}, sink).ok());
  // The store is gone: it refuses the commit and cannot be read back.
  storage->failCommits = true;
  // Without the read-back, the database has to restore the old value from what it holds itself.
  storage->failLoads = true;
  std::promise<Result<Json>> later;
  // Holding the gate keeps the first commit waiting until the second write is queued behind it, so
  // both meet the failure.
  storage->gate.lock();
  db.Write(kOperator, {WriteOp::Set, {"users", "u", "gold"}, 99, {}}, [](Result<Json>, Json) {});
  db.Write(kOperator, {WriteOp::Set, {"users", "u", "silver"}, 5, {}},
           [&](Result<Json> r, Json) { later.set_value(std::move(r)); });
  storage->gate.unlock();
  auto failed = later.get_future().get();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind, "unavailable");
  // The storage said "disk full"; the client may learn that the service is unavailable but not
  // why.
  EXPECT_EQ(failed.error().message.find("disk"), std::string::npos) << "storage detail leaked";
  // silver is absent as well: the write that was queued behind the refused one is undone with it.
  EXPECT_EQ(GetAndWait(db, kOperator, {"users", "u"}).value()["value"], Json({{"gold", 10}}));
  // The listener never saw 99; it was told the value again instead.
  for (const auto& e : sink->Events()) EXPECT_EQ(e.payload["value"], 10);
  storage->failCommits = false;
  // failLoads is still set, so the database must recover from the refusal without reading the tree
  // back.
  EXPECT_TRUE(WriteAndWait(db, kOperator, {WriteOp::Set, {"users", "u", "gold"}, 11, {}}).ok());
}

TEST_P(CloudDatabase, ARefusedWriteOfSeveralPathsIsUndoneOnEveryPath) {
  auto storage = Open();
  Database db(*storage);
  ASSERT_TRUE(db.Open().ok());
  ASSERT_TRUE(WriteAndWait(db, kOperator, {WriteOp::Set, {"users", "u", "gold"}, 10, {}}).ok());
  storage->failCommits = true;
  // Keeps the two-path write uncommitted while a single write to a third path lines up behind it.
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
  // gold is back at 10 and silver was never added. The ledger had nothing before, so undoing has
  // to remove the whole new branch, not just reset a value.
  EXPECT_EQ(GetAndWait(db, kOperator, {"users", "u"}).value()["value"], Json({{"gold", 10}}));
  EXPECT_TRUE(GetAndWait(db, kOperator, {"ledger"}).value()["value"].is_null());
}

TEST_P(CloudDatabase, NothingIsReadBeforeItIsDurable) {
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
    // From here until the unlock the new value exists in the database but is not durable, and
    // every read below is made inside that window.
    storage->gate.lock();  // the next commit waits here
    std::atomic<bool> acknowledged{false};
    db.Write(kOperator, {WriteOp::Set, gold, written, {}},
             [&](Result<Json>, Json) { acknowledged = true; });
    std::promise<Result<Json>> read, query;
    db.Get(kOperator, gold, [&](Result<Json> r) { read.set_value(std::move(r)); });
    // Asks for children of users whose gold equals the value just written, so it can match only by
    // seeing the uncommitted write.
    db.RunQuery(kOperator, {"users"}, Query{"gold", Json(written), {}, {}, 0},
                [&](Result<Json> r) { query.set_value(std::move(r)); });
    auto sink = std::make_shared<Collector>();
    auto listening = StartListening(db, kOperator, {gold, ListenKind::Value, {}, 9}, sink);
    auto readFuture = read.get_future();
    auto queryFuture = query.get_future();
    // Nothing that may have seen the write has left while its commit is held.
    EXPECT_EQ(readFuture.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_EQ(queryFuture.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_EQ(listening.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_TRUE(sink->Events().empty());
    EXPECT_FALSE(acknowledged);
    storage->gate.unlock();
    auto r = readFuture.get();
    auto q = queryFuture.get();
    ASSERT_TRUE(listening.get().ok());
    if (commitFails) {
      // Refused with the write it saw, or answered from what stands.
      EXPECT_TRUE(!r.ok() ? r.error().kind == "unavailable" : r.value()["value"] == 2);
      EXPECT_TRUE(!q.ok() ? q.error().kind == "unavailable" : q.value()["children"].empty());
    } else {
      EXPECT_EQ(r.value()["value"], 2);
      EXPECT_EQ(q.value()["children"].size(), 1u);
    }
    // Also keeps `acknowledged` alive until its callback has run, since that callback refers to
    // this round's local variable.
    while (!acknowledged || sink->Events().empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto events = sink->Events();
    ASSERT_FALSE(events.empty());
    // Holds in both rounds: 2 is the last value stored, and the refused 3 must never reach a
    // listener.
    for (const auto& e : events) EXPECT_EQ(e.payload["value"], 2) << "a value never stored";
  }
}

TEST_P(CloudDatabase, CompareAndSetReportsTheCurrentValueOnConflict) {
  auto storage = Open();
  Database db(*storage);
  ASSERT_TRUE(db.Open().ok());
  ASSERT_TRUE(WriteAndWait(db, kOperator, {WriteOp::Set, {"b"}, {{"gold", 5}}, {}}).ok());
  std::promise<Json> current;
  // Expects 4 where 5 is stored, so nothing is written and the callback's second argument carries
  // the stored value. With that a client can retry without another read, as the next write does by
  // expecting 5.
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

TEST_P(CloudDatabase, AWriteOfSeveralPathsIsCommittedWholeOrNotAtAll) {
  auto storage = Open();
  Database db(*storage);
  ASSERT_TRUE(db.Open().ok());
  const Path gold{"users", "u", "gold"}, mark{"ledger", "u", "t1"};
  ASSERT_TRUE(WriteAndWait(db, kOperator, {WriteOp::Set, gold, 50, {}}).ok());
  Json current;
  auto writeAll = [&](std::vector<WriteRequest> writes, const Identity& who = kOperator) {
    std::promise<Result<Json>> done;
    // `current` is set before the promise, so it can be read as soon as writeAll returns.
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
  // Each list mixes in something that must stop the whole. In the first, gold does match its
  // expected 50, but mark is absent where false is expected, so gold must stay. In the second,
  // users/u contains gold, which leaves no clear order. In the last, the player may write under
  // users/u but not in the ledger.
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
    // Only the "denied" case runs as a player; an operator would be allowed to make those writes.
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
  ASSERT_TRUE(ListenAndWait(db, kOperator, {gold, ListenKind::Value, {}, 1}, sink).ok());
  const int commits = storage->commits.load();
  // The empty expectation for mark means that nothing is there yet, so a second run of the same
  // request would conflict instead of paying twice.
  ASSERT_TRUE(
      writeAll({{WriteOp::CompareAndSet, gold, 750, 50}, {WriteOp::CompareAndSet, mark, true, {}}})
          .ok());
  // Both paths went through a single FinishCommit, so storage cannot keep one without the other.
  EXPECT_EQ(storage->commits.load(), commits + 1) << "one transaction";
  EXPECT_EQ(value(gold), 750);
  EXPECT_EQ(value(mark), true);
  EXPECT_EQ(sink->Events().back().payload["value"], 750);

  storage->failCommits = true;
  // Both paths already hold values here, so undoing has to put back 750 and true, not just delete.
  EXPECT_FALSE(writeAll({{WriteOp::Set, gold, 1, {}}, {WriteOp::Set, mark, false, {}}}).ok());
  storage->failCommits = false;
  EXPECT_EQ(value(gold), 750);
  EXPECT_EQ(value(mark), true);
}

TEST_P(CloudDatabase, StoppedDatabaseRefusesWritesButKeepsAcceptedOnes) {
  auto storage = Open();
  Database db(*storage);
  ASSERT_TRUE(db.Open().ok());
  std::atomic<int> ok{0};
  for (int i = 0; i < 100; ++i)
    db.Write(kOperator, {WriteOp::Set, {"k", std::to_string(i)}, i, {}},
             [&](Result<Json> r, Json) { ok += r.ok(); });
  // Returns only after the accepted writes have been answered, so `ok` can be compared at once
  // without waiting.
  db.Stop();
  EXPECT_EQ(ok.load(), 100);
  // A write that comes after the stop is answered with an error straight away and not left without
  // an answer.
  EXPECT_EQ(WriteAndWait(db, kOperator, {WriteOp::Set, {"late"}, 1, {}}).error().kind,
            "unavailable");
}

// Runs every CloudDatabase test once for each backend; Open() chooses the storage by this name.
INSTANTIATE_TEST_SUITE_P(Backends, CloudDatabase, ::testing::Values("sqlite", "postgres"));

// Two nodes on one PostgreSQL database, each told when the other commits.
class TwoNodes : public ::testing::Test {
 protected:
  // The database uses the storage by reference, so the storage is declared first and destroyed
  // last.
  struct Node {
    std::unique_ptr<Storage> storage;
    std::unique_ptr<Database> db;
  };
  void SetUp() override {
    SKYDUEL_NEED_POSTGRES(postgres_);
    for (Node* n : {&a_, &b_}) {
      auto s = OpenStorage(postgres_.Url(), "", SyncMode::Full);
      ASSERT_TRUE(s.ok()) << s.error().message;
      n->storage = std::move(s).value();
      n->db = std::make_unique<Database>(*n->storage);
      ASSERT_TRUE(n->db->Open().ok());
      // Carries news between the nodes: the storage reports a revision committed elsewhere, and
      // OthersCommitted lets this node's database take it in.
      n->storage->Watch(
          {[db = n->db.get()](std::uint64_t revision) { db->OthersCommitted(revision); }, nullptr});
    }
  }
  // Waits until `sink` holds `n` events.
  static std::vector<ServerMessage> Await(Collector& sink, std::size_t n) {
    // Returns whatever has come when the deadline passes, possibly fewer than `n`, so callers
    // check the size before indexing.
    auto deadline = std::chrono::steady_clock::now() + kAnswerDeadline;
    while (sink.Events().size() < n && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return sink.Events();
  }
  test::PostgresDatabase postgres_;
  Node a_, b_;
};

TEST_F(TwoNodes, AWriteOnOneReachesListenersOnTheOtherInOrderUnderOneNumber) {
  const Path gold{"users", "u", "gold"};
  auto here = std::make_shared<Collector>(), there = std::make_shared<Collector>();
  auto children = std::make_shared<Collector>();
  ASSERT_TRUE(ListenAndWait(*a_.db, kOperator, {gold, ListenKind::Value, {}, 1}, here).ok());
  ASSERT_TRUE(ListenAndWait(*b_.db, kOperator, {gold, ListenKind::Value, {}, 1}, there).ok());
  ASSERT_TRUE(ListenAndWait(*b_.db, kOperator, {{"battleRequests"}, ListenKind::ChildAdded, {}, 2},
                            children)
                  .ok());
  // Waiting for each answer before the next write fixes the order in which the values must arrive
  // at both listeners.
  for (int i = 1; i <= 20; ++i) {
    ASSERT_TRUE(WriteAndWait(*a_.db, kOperator, {WriteOp::Set, gold, i, {}}).ok());
    // A write on the other node between them takes its own number.
    if (i % 5 == 0) {
      ASSERT_TRUE(WriteAndWait(*b_.db, kOperator, {WriteOp::Set, {"users", "v"}, i, {}}).ok());
    }
  }
  ASSERT_TRUE(
      WriteAndWait(
          *a_.db, kOperator,
          {WriteOp::Push, {"battleRequests"}, {{"senderID", "1"}, {"recipientID", "2"}}, {}})
          .ok());
  // 21 is the value sent when listening starts plus the 20 writes, so event i carries the value i.
  auto mine = Await(*here, 21), theirs = Await(*there, 21);
  ASSERT_EQ(theirs.size(), 21u);
  ASSERT_EQ(mine.size(), 21u);
  for (std::size_t i = 1; i < theirs.size(); ++i) {
    EXPECT_EQ(theirs[i].payload["value"], static_cast<int>(i)) << "in the order written";
    EXPECT_EQ(theirs[i].seq, mine[i].seq) << "one change, one number on every node";
    // Only growth is required, not steps of one: the writes to users/v in between use up numbers
    // that these listeners never see.
    EXPECT_GT(theirs[i].seq, theirs[i - 1].seq);
  }
  auto added = Await(*children, 1);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].payload["value"]["recipientID"], "2");
  // The other node's cache holds it as soon as the writer acknowledged it.
  EXPECT_EQ(GetAndWait(*b_.db, kOperator, gold).value()["value"], 20);
  EXPECT_EQ(b_.db->Revision(), a_.db->Revision());
}

TEST_F(TwoNodes, CompareAndSetHoldsAcrossNodes) {
  const Path balance{"users", "u", "gold"};
  ASSERT_TRUE(WriteAndWait(*a_.db, kOperator, {WriteOp::Set, balance, 0, {}}).ok());
  // Each writer adds one, ten times, always from the value it last saw.
  constexpr int kWriters = 8, kAdds = 10;
  // Conflicts are expected but not asserted, as their number depends on how the threads happen to
  // interleave.
  std::atomic<int> conflicts{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      // Odd writers use node b and even ones node a, so the competition is between nodes as well
      // as within each.
      Database& db = w % 2 ? *b_.db : *a_.db;
      // Moves on only after a successful write. A conflict means that another writer got there
      // first, so the loop reads the value anew and tries again.
      for (int added = 0; added < kAdds;) {
        Json seen = GetAndWait(db, kOperator, balance).value()["value"];
        auto r = WriteAndWait(db, kOperator,
                              {WriteOp::CompareAndSet, balance, seen.get<int>() + 1, seen});
        if (r.ok())
          ++added;
        else if (r.error().kind == "conflict")
          ++conflicts;
        else
          ADD_FAILURE() << r.error().kind;
      }
    });
  for (auto& t : writers) t.join();
  // 8 writers times 10 additions is 80. If two writers had both replaced the same seen value, one
  // addition would be lost and the total would be lower.
  EXPECT_EQ(GetAndWait(*a_.db, kOperator, balance).value()["value"], kWriters * kAdds);
  EXPECT_EQ(GetAndWait(*b_.db, kOperator, balance).value()["value"], kWriters * kAdds);
}

TEST_F(TwoNodes, AFailedCommitOnOneNodeLeavesTheOtherNodesWritesStanding) {
  // b's commit is refused by its own storage after a's went through:
  // the change a made stays in b's tree, b's own is undone.
  auto faulty = std::make_unique<FaultyStorage>(std::move(b_.storage));
  b_.db.reset();
  // Declared after the storage it uses, so it is destroyed first when the test ends.
  Database b(*faulty);
  ASSERT_TRUE(b.Open().ok());
  ASSERT_TRUE(WriteAndWait(*a_.db, kOperator, {WriteOp::Set, {"users", "a"}, 1, {}}).ok());
  faulty->failCommits = true;
  EXPECT_FALSE(WriteAndWait(b, kOperator, {WriteOp::Set, {"users", "b"}, 1, {}}).ok());
  faulty->failCommits = false;
  // The 1 under users/a was written through the other node and must survive; only this node's
  // refused users/b is taken back.
  EXPECT_EQ(GetAndWait(b, kOperator, {"users"}).value()["value"], Json({{"a", 1}}));
  // Writes 2 where the refused attempt wrote 1, so the final comparison shows that what node a
  // sees comes from this commit.
  ASSERT_TRUE(WriteAndWait(b, kOperator, {WriteOp::Set, {"users", "b"}, 2, {}}).ok());
  EXPECT_EQ(GetAndWait(*a_.db, kOperator, {"users"}).value()["value"], Json({{"a", 1}, {"b", 2}}));
}

}  // namespace
}  // namespace skyduel::cloud

// The storage contract, run on each backend: SQLite, and PostgreSQL in the
// run's server.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "services/cloud/sqlite_storage.h"
#include "services/cloud/storage.h"
#include "services/cloud/tree.h"
#include "tests/services/cloud/eventually.h"
#include "tests/services/cloud/temp_dir.h"
#include "tests/services/cloud/test_postgres.h"

namespace skyduel::cloud {
namespace {

// The test parameter names the backend. For "sqlite" url_ stays empty and OpenStorage works in
// dir_; for "postgres" SetUp fills url_ first. storage_ is declared last, so it closes before the
// directory and the database it uses go away.
class StorageContract : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgres") {
      SKYDUEL_NEED_POSTGRES(postgres_);
      url_ = postgres_.Url();
    }
    auto s = OpenStorage(url_, dir_.path(), SyncMode::Full);
    ASSERT_TRUE(s.ok()) << s.error().message;
    storage_ = std::move(s).value();
  }
  std::unique_ptr<Storage> Open() {
    return std::move(OpenStorage(url_, dir_.path(), SyncMode::Full)).value();
  }
  std::unique_ptr<Storage> Reopen() {
    // The old storage must be closed before the new one opens, so what the new one loads comes
    // from the database and not from memory. storage_ is null afterwards; use the returned object.
    storage_.reset();
    return Open();
  }
  test::TempDir dir_;
  test::PostgresDatabase postgres_;
  std::string url_;
  std::unique_ptr<Storage> storage_;
};

// A write as the database makes it: with what it replaces in `tree`, which
// it then applies.
TreeWrite Described(Json& tree, const Path& path, Json value) {
  value = Normalized(std::move(value));
  // Read before Replace changes the tree, since this decides `before`: nothing at the path gives
  // Absent, {"x": 1} gives Object and 5 gives Scalar.
  Json previous = ValueAt(tree, path);
  TreeWrite w{path, value,
              previous.is_null()     ? TreeWrite::Before::Absent
              : previous.is_object() ? TreeWrite::Before::Object
                                     : TreeWrite::Before::Scalar,
              ScalarAbove(tree, path)};
  // The move comes last because w takes its own copy of the value above.
  Replace(tree, path, std::move(value));
  return w;
}

TEST_P(StorageContract, WritesOfOneBatchThatLieInsideOneAnotherAreStoredAsApplied) {
  struct Case {
    const char* what;
    Json before;
    std::vector<std::pair<Path, Json>> batch;
  };
  // In the first case a is 5. Writing a/b/c turns a into an object, then a/b = 2 drops that write
  // and leaves {"a": {"b": 2}}. The second write no longer sees a scalar above it, yet the stored
  // 5 must still go.
  const Case cases[] = {
      {"a scalar above, replaced by a write that a later one drops",
       {{"a", 5}},
       {{{"a", "b", "c"}, 1}, {{"a", "b"}, 2}}},
      {"a removal below a scalar leaves it", {{"a", 5}}, {{{"a", "b"}, nullptr}, {{"c"}, 1}}},
      {"a scalar replaced below, then the object removed",
       {{"a", 5}},
       {{{"a", "b", "c"}, 1}, {{"a", "b"}, nullptr}}},
      {"a removal, then a write inside what it removed",
       {{"a", {{"x", 1}, {"y", {{"z", 2}}}}}},
       {{{"a"}, nullptr}, {{"a", "y", "w"}, 3}}},
      {"a removal below a scalar, then a write below it",
       {{"a", 5}},
       {{{"a", "b"}, nullptr}, {{"a", "b", "c"}, 1}}},
      {"the whole list replaced after writes inside it",
       {{"a", {{"x", 1}}}, {"b", 2}},
       {{{"a", "x"}, 9}, {{"b", "q"}, 1}, {{}, {{"fresh", true}}}}},
      {"an object over a scalar over an object",
       {{"a", {{"x", {{"y", 1}}}}}},
       {{{"a", "x"}, 3}, {{"a", "x", "y"}, 4}, {{"a"}, 5}, {{"a", "z"}, 6}}},
  };
  for (const auto& c : cases) {
    // What the earlier case left is replaced without knowing what it was.
    ASSERT_TRUE(storage_->CommitTree({{{"users"}, c.before}}).ok());
    Json expected = Json::object();
    Replace(expected, {"users"}, c.before);
    std::vector<TreeWrite> writes;
    for (const auto& [path, value] : c.batch) {
      Path full{"users"};
      full.insert(full.end(), path.begin(), path.end());
      // Described also applies the write to expected, so the next one is described against the
      // tree as this one leaves it. The order of the batch therefore matters.
      writes.push_back(Described(expected, full, value));
    }
    ASSERT_TRUE(storage_->CommitTree(writes).ok()) << c.what;
    EXPECT_EQ(storage_->LoadTree().value(), expected) << c.what;
    // A row left over would come back once what hides it goes.
    for (auto it = writes.rbegin(); it != writes.rend(); ++it) {
      // One removal per commit, from the last write back to the first. Described removes the path
      // from expected too, so both sides move a step before they are compared.
      ASSERT_TRUE(storage_->CommitTree({Described(expected, it->path, nullptr)}).ok());
      EXPECT_EQ(storage_->LoadTree().value(), expected) << c.what << ", then removed";
    }
  }
}

TEST_P(StorageContract, ABatchOfOverlappingReplacementsLoadsBackAsApplied) {
  // Random batches over a few keys, so that writes land inside, above and
  // on one another, on scalars and on objects, in one transaction each.
  std::mt19937 random(24);
  const std::vector<std::string> keys{"a", "b", "c"};
  // Zero to three keys below "users" make 1 + 3 + 9 + 27 = 40 possible paths, so eight writes in a
  // batch overlap often. Depth zero replaces the whole list.
  auto randomPath = [&] {
    Path p{"users"};
    const int depth = static_cast<int>(random() % 4);
    for (int i = 0; i < depth; ++i) p.push_back(keys[random() % keys.size()]);
    return p;
  };
  auto randomValue = [&]() -> Json {
    switch (random() % 4) {
      case 0:
        return Json();
      case 1:
        return static_cast<int>(random() % 100);
      case 2:
        return {{keys[random() % 3], static_cast<int>(random() % 100)}};
      default:
        return {{keys[random() % 3], {{keys[random() % 3], "deep"}}}};
    }
  };
  Json expected = Json::object();
  // expected is carried from batch to batch, like the database, so one mismatch would spoil the
  // batches after it; the ASSERT below stops at the first and prints its writes.
  for (int batch = 0; batch < 150; ++batch) {
    std::vector<TreeWrite> writes;
    for (int i = 0; i < 8; ++i) writes.push_back(Described(expected, randomPath(), randomValue()));
    ASSERT_TRUE(storage_->CommitTree(writes).ok()) << "batch " << batch;
    auto tree = storage_->LoadTree();
    ASSERT_TRUE(tree.ok());
    std::string described;
    for (const auto& w : writes)
      described += JoinPath(w.path) + " = " + w.value.dump() + " (" +
                   std::to_string(static_cast<int>(w.before)) + (w.scalarAbove ? ", above" : "") +
                   ")\n";
    ASSERT_EQ(tree.value(), expected) << "batch " << batch << ":\n" << described;
  }
}

TEST_P(StorageContract, SubtreeReplacementsAreStoredExactly) {
  // The writes apply in order: a/b turns from 1 into an object, v from a scalar into an object
  // with a child, and a/c goes. The key ab merely starts with the same letter as a and must keep
  // its 2.
  ASSERT_TRUE(storage_
                  ->CommitTree({{{"users", "u"}, {{"a", {{"b", 1}, {"c", "x"}}}, {"ab", 2}}},
                                {{"users", "u", "a", "b"}, {{"deep", true}}},
                                {{"users", "v"}, "scalar"},
                                {{"users", "v", "child"}, 3},
                                {{"users", "u", "a", "c"}, Json()}})
                  .ok());
  auto tree = Reopen()->LoadTree();
  ASSERT_TRUE(tree.ok());
  EXPECT_EQ(
      tree.value(),
      Json({{"users",
             {{"u", {{"a", {{"b", {{"deep", true}}}}}, {"ab", 2}}}, {"v", {{"child", 3}}}}}}));
}

TEST_P(StorageContract, KeysWithQuotesAndCyrillicAreDataNotSql) {
  // The first letter is Cyrillic, two bytes in UTF-8. The quote in the other key would end a
  // literal if keys were pasted into the SQL text.
  const std::string key = "\xD1\x81urrency";
  ASSERT_TRUE(
      storage_->CommitTree({{{"users", "x'); DROP TABLE tree;--", key}, {{"gold", 5}}}}).ok());
  auto tree = storage_->LoadTree();
  ASSERT_TRUE(tree.ok());
  EXPECT_EQ(tree.value()["users"]["x'); DROP TABLE tree;--"][key]["gold"], 5);
}

TEST_P(StorageContract, AccountsAndSessions) {
  AccountRecord a{"uid1", "a@example.com", "$argon2id$hash", "", "", "", 100};
  ASSERT_TRUE(storage_->InsertAccount(a).ok());
  AccountRecord same{"uid2", "a@example.com", "$argon2id$other", "", "", "", 101};
  EXPECT_EQ(storage_->InsertAccount(same).error().kind, "email-already-in-use");
  AccountRecord federated{"uid3", "", "", "Fed", "issuer", "subject", 102};
  ASSERT_TRUE(storage_->InsertAccount(federated).ok());
  AccountRecord federated2{"uid4", "", "", "Fed", "issuer", "subject2", 103};
  ASSERT_TRUE(storage_->InsertAccount(federated2).ok());  // several accounts without e-mail
  EXPECT_EQ(storage_->FindAccountByIdentity("issuer", "subject").value()->uid, "uid3");
  ASSERT_TRUE(storage_->UpdateDisplayName("uid1", "Ace").ok());
  EXPECT_EQ(storage_->FindAccountByUid("uid1").value()->displayName, "Ace");
  // An unknown e-mail is a successful result with nothing in it, not an error.
  EXPECT_FALSE(storage_->FindAccountByEmail("b@example.com").value());

  ASSERT_TRUE(storage_->InsertSession({"h1", "uid1", 50}).ok());
  ASSERT_TRUE(storage_->InsertSession({"h2", "uid1", 500}).ok());
  ASSERT_TRUE(storage_->DeleteExpiredSessions(100).ok());
  EXPECT_FALSE(storage_->FindSession("h1").value());
  EXPECT_EQ(storage_->FindSession("h2").value()->uid, "uid1");
  ASSERT_TRUE(storage_->DeleteSession("h2").ok());
  EXPECT_FALSE(storage_->FindSession("h2").value());
}

TEST_P(StorageContract, ALostDatabaseConnectionIsMadeAgain) {
  if (GetParam() != "postgres") GTEST_SKIP() << "SQLite has no connection to lose";
  ASSERT_TRUE(storage_->CommitTree({{{"users", "u"}, 1}}).ok());
  // The database ends every other session, ours among them.
  PGconn* admin = PQconnectdb(url_.c_str());
  ASSERT_EQ(PQstatus(admin), CONNECTION_OK);
  // The query spares its own connection by pid and keeps to the current database, so other
  // databases on the server are untouched.
  PGresult* r = PQexec(admin,
                       "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                       "WHERE pid <> pg_backend_pid() AND datname = current_database()");
  EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK);
  PQclear(r);
  PQfinish(admin);
  // The first call after the loss has to succeed, so reconnecting is the storage's work and the
  // caller does not retry.
  EXPECT_TRUE(storage_->CommitTree({{{"users", "u"}, 2}}).ok());
  auto tree = storage_->LoadTree();
  ASSERT_TRUE(tree.ok());
  EXPECT_EQ(tree.value()["users"]["u"], 2);
  EXPECT_TRUE(storage_->InsertSession({"h", "u", 9}).ok());
}

TEST_P(StorageContract, RevisionsCountEveryWriteAndKeepGrowingAcrossReopen) {
  auto start = storage_->Load();
  ASSERT_TRUE(start.ok());
  ASSERT_TRUE(storage_->CommitTree({{{"users", "u"}, 1}, {{"users", "v"}, 2}}).ok());
  ASSERT_TRUE(storage_->CommitTree({{{"users", "u"}, 3}}).ok());
  auto after = storage_->Load();
  ASSERT_TRUE(after.ok());
  // Revisions count writes, not commits: two writes and then one make 3.
  EXPECT_EQ(after->revision, start->revision + 3);
  auto reopened = Reopen()->Load();
  ASSERT_TRUE(reopened.ok());
  // Opening may raise the revision but must not lower it, or a reader that remembers an older
  // number could miss changes.
  EXPECT_GE(reopened->revision, after->revision);
  EXPECT_EQ(reopened->tree, Json({{"users", {{"u", 3}, {"v", 2}}}}));
}

INSTANTIATE_TEST_SUITE_P(Backends, StorageContract, ::testing::Values("sqlite", "postgres"));

// Two nodes on one PostgreSQL database.
class SharedStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    SKYDUEL_NEED_POSTGRES(postgres_);
    a_ = Open();
    b_ = Open();
  }
  std::unique_ptr<Storage> Open() {
    auto s = OpenStorage(postgres_.Url(), "", SyncMode::Full);
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error().message);
    return s.ok() ? std::move(s).value() : nullptr;
  }
  test::PostgresDatabase postgres_;
  std::unique_ptr<Storage> a_, b_;
};

TEST_F(SharedStorage, EachNodeReadsTheOthersWritesInOrderBeforeItsTurn) {
  ASSERT_TRUE(a_->Shared());
  // The three writes below get start + 1 to start + 3: gold = 5, silver = 1, and gold removed.
  const std::uint64_t start = b_->Load()->revision;
  ASSERT_TRUE(a_->CommitTree({{{"users", "u", "gold"}, 5}, {{"users", "u", "silver"}, 1}}).ok());
  ASSERT_TRUE(a_->CommitTree({{{"users", "u", "gold"}, Json()}}).ok());
  // Read without a turn, then with one: the same changes, oldest first.
  auto read = b_->ChangesAfter(start);
  ASSERT_TRUE(read.ok());
  // Taking the turn returns the changes b has not seen, and holds the turn until FinishCommit
  // further down.
  auto turn = b_->BeginCommit(start);
  ASSERT_TRUE(turn.ok());
  for (const ChangeLog* log : {&read.value(), &turn.value()}) {
    EXPECT_EQ(log->revision, start + 3);
    EXPECT_FALSE(log->tree);
    ASSERT_EQ(log->changes.size(), 3u);
    for (std::uint64_t i = 0; i < 3; ++i) EXPECT_EQ(log->changes[i].revision, start + 1 + i);
    EXPECT_EQ(log->changes[0].path, (Path{"users", "u", "gold"}));
    EXPECT_EQ(log->changes[0].value, 5);
    EXPECT_TRUE(log->changes[2].value.is_null()) << "a removal travels as null";
  }
  // While b holds the turn, a's commit waits for it.
  std::atomic<bool> committed{false};
  std::thread other([&] {
    EXPECT_TRUE(a_->CommitTree({{{"users", "w"}, 1}}).ok());
    committed = true;
  });
  // Time enough for a commit that did not wait to show up. A slow machine could hide such a commit
  // but cannot make a correct storage fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(committed) << "two nodes committed at once";
  // Ends b's turn with its write, which lets the waiting commit through. Its revision is therefore
  // the lower of the two.
  ASSERT_TRUE(b_->FinishCommit({{{"users", "b"}, 1}}).ok());
  other.join();
  auto later = a_->ChangesAfter(start + 3);
  ASSERT_TRUE(later.ok());
  ASSERT_EQ(later->changes.size(), 2u);
  EXPECT_EQ(later->changes[0].path, (Path{"users", "b"})) << "b's turn came first";
  EXPECT_EQ(later->changes[1].path, (Path{"users", "w"}));
}

TEST_F(SharedStorage, ANodeTooFarBehindGetsTheWholeTree) {
  const std::uint64_t start = b_->Load()->revision;
  // More writes than a node catches up on one by one.
  std::vector<TreeWrite> many;
  // The writes cycle through 50 keys, so the last values are 20000 for key 0 (20000 % 50 = 0) and
  // 19999 for key 49.
  for (int i = 0; i < 20001; ++i) many.push_back({{"users", "u", std::to_string(i % 50)}, i});
  ASSERT_TRUE(a_->CommitTree(many).ok());
  // Both calls run before the loop body, so b holds the turn during the checks, until the empty
  // FinishCommit after the loop gives it back without a write.
  for (auto read : {b_->ChangesAfter(start), b_->BeginCommit(start)}) {
    ASSERT_TRUE(read.ok());
    EXPECT_TRUE(read->changes.empty());
    ASSERT_TRUE(read->tree);
    EXPECT_EQ((*read->tree)["users"]["u"]["0"], 20000);
    EXPECT_EQ((*read->tree)["users"]["u"]["49"], 19999);
  }
  ASSERT_TRUE(b_->FinishCommit({}).ok());
}

TEST_F(SharedStorage, OtherNodesHearOfCommitsAndSignOuts) {
  std::mutex mutex;
  int changed = 0;
  std::vector<std::string> ended;
  b_->Watch({[&](std::uint64_t) {
               std::lock_guard lock(mutex);
               ++changed;
             },
             [&](const std::string& hash) {
               std::lock_guard lock(mutex);
               ended.push_back(hash);
             }});
  // Takes the lock for one check at a time, so the callbacks can get in between checks.
  auto waitFor = [&](auto condition) {
    return test::Eventually([&] {
      std::lock_guard lock(mutex);
      return condition();
    });
  };
  // Once listening it says so, since it may have missed something before.
  ASSERT_TRUE(waitFor([&] { return changed >= 1; }));
  const int before = changed;
  ASSERT_TRUE(a_->CommitTree({{{"users", "u"}, 1}}).ok());
  EXPECT_TRUE(waitFor([&] { return changed > before; }));
  // The expiry lies far ahead, so the session ends by sign-out and not by age.
  ASSERT_TRUE(a_->InsertSession({"hash-1", "u", 4000000000}).ok());
  ASSERT_TRUE(a_->DeleteSession("hash-1").ok());
  // Deleting a session that does not exist succeeds but must not be announced; the pause below
  // leaves time for such a notice to arrive.
  ASSERT_TRUE(a_->DeleteSession("hash-never-there").ok());
  EXPECT_TRUE(waitFor([&] { return !ended.empty(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::lock_guard lock(mutex);
  EXPECT_EQ(ended, std::vector<std::string>{"hash-1"});
}

TEST(CloudStorage, WriteAheadLogStaysWithinItsBoundUnderSustainedWrites) {
  test::TempDir dir;
  const std::string file = dir / "cloud.db";
  constexpr std::size_t kLimit = 1u << 20;
  auto storage = std::move(OpenSqliteStorage(file, SyncMode::Normal, kLimit)).value();
  // Two writers rewriting the same 64 records, 25 MB in all: without
  // checkpoints the WAL would hold all of it.
  const std::string blob(32 * 1024, 'x');
  std::uintmax_t largest = 0;
  // 800 records of 32 KiB are 25 MiB against a limit of 1 MiB, so the WAL has to be checkpointed
  // and reused many times.
  for (int i = 0; i < 800; ++i) {
    Json value = {{"blob", blob}, {"n", i}};
    ASSERT_TRUE(
        storage->CommitTree({{{"users", std::string("u") + std::to_string(i % 64)}, value}}).ok());
    std::error_code ec;
    // If the WAL file is missing, file_size with ec gives the largest value instead of throwing,
    // and the bound below fails.
    largest = std::max(largest, std::filesystem::file_size(dir / "cloud.db-wal", ec));
  }
  EXPECT_LE(largest, kLimit + 2 * blob.size());
  auto tree = storage->LoadTree();
  ASSERT_TRUE(tree.ok());
  // 799 % 64 = 31, so u31 holds the last write.
  EXPECT_EQ(tree.value()["users"]["u31"]["n"], 799);
  // 64 records of 32 KiB are 2 MiB, more than the WAL may hold.
  EXPECT_GT(std::filesystem::file_size(file), 64 * blob.size());  // the data reached the file
}

TEST(CloudStorage, DataFilesAreReadableByTheirOwnerOnly) {
  test::TempDir dir;
  const std::string file = dir / "cloud.db";
  // A file an older version left world-readable is tightened too.
  { std::ofstream(file, std::ios::app); }
  ::chmod(file.c_str(), 0644);
  auto storage = std::move(OpenStorage("", dir.path(), SyncMode::Full)).value();
  ASSERT_TRUE(storage->CommitTree({{{"users", "u"}, 1}}).ok());
  ASSERT_TRUE(storage->InsertSession({"hash", "u", 1}).ok());
  // Checked while storage is open, as SQLite removes the -wal and -shm files when the last
  // connection closes cleanly.
  for (const std::string& f : {file, dir / "cloud.db-wal", dir / "cloud.db-shm"}) {
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0) << f;
    // 077 masks the group and other bits: 0644 would leave 044, while 0600 leaves 0.
    EXPECT_EQ(st.st_mode & 077, 0u) << f << " mode " << std::oct << (st.st_mode & 0777);
  }
}

TEST(CloudStorage, BadUrlsAreRefused) {
  test::TempDir dir;
  // An unknown scheme or an empty file path is a bad request; a well-formed URL with no server
  // behind it is "unavailable". To libpq a host starting with a slash is a socket directory, so
  // nothing goes over the network.
  EXPECT_EQ(OpenStorage("mysql://x", dir.path(), SyncMode::Full).error().kind, "bad-request");
  EXPECT_EQ(OpenStorage("sqlite:", dir.path(), SyncMode::Full).error().kind, "bad-request");
  EXPECT_EQ(OpenStorage("postgres://nobody@/x?host=/nonexistent", dir.path(), SyncMode::Full)
                .error()
                .kind,
            "unavailable");
}

}  // namespace
}  // namespace skyduel::cloud

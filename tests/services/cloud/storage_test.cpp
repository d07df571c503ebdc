// The storage contract, run on each backend: SQLite always, PostgreSQL when
// the machine can start a throwaway cluster.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "services/cloud/sqlite_storage.h"
#include "services/cloud/storage.h"
#include "tests/services/cloud/postgres_cluster.h"
#include "tests/services/cloud/temp_dir.h"

namespace skyduel::cloud {
namespace {

class StorageContract : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgres") {
      static test::PostgresCluster cluster;
      if (!cluster.Running()) GTEST_SKIP() << cluster.WhyNot();
      url_ = cluster.Url();
    }
    auto s = OpenStorage(url_, dir_.path(), SyncMode::Full);
    ASSERT_TRUE(s.ok()) << s.error().message;
    storage_ = std::move(s).value();
    // A clean slate: PostgreSQL keeps its cluster across cases.
    ASSERT_TRUE(storage_->CommitTree({{{}, Json()}}).ok());
  }
  std::unique_ptr<Storage> Reopen() {
    storage_.reset();
    return std::move(OpenStorage(url_, dir_.path(), SyncMode::Full)).value();
  }
  test::TempDir dir_;
  std::string url_;
  std::unique_ptr<Storage> storage_;
};

TEST_P(StorageContract, SubtreeReplacementsAreStoredExactly) {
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
  PGresult* r = PQexec(admin,
                       "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                       "WHERE pid <> pg_backend_pid() AND datname = current_database()");
  EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK);
  PQclear(r);
  PQfinish(admin);
  EXPECT_TRUE(storage_->CommitTree({{{"users", "u"}, 2}}).ok());
  auto tree = storage_->LoadTree();
  ASSERT_TRUE(tree.ok());
  EXPECT_EQ(tree.value()["users"]["u"], 2);
  EXPECT_TRUE(storage_->InsertSession({"h", "u", 9}).ok());
}

INSTANTIATE_TEST_SUITE_P(Backends, StorageContract, ::testing::Values("sqlite", "postgres"));

TEST(CloudStorage, WriteAheadLogStaysWithinItsBoundUnderSustainedWrites) {
  test::TempDir dir;
  const std::string file = dir / "cloud.db";
  constexpr std::size_t kLimit = 1u << 20;
  auto storage = std::move(OpenSqliteStorage(file, SyncMode::Normal, kLimit)).value();
  // Two writers rewriting the same 64 records, 25 MB in all: without
  // checkpoints the WAL would hold all of it.
  const std::string blob(32 * 1024, 'x');
  std::uintmax_t largest = 0;
  for (int i = 0; i < 800; ++i) {
    Json value = {{"blob", blob}, {"n", i}};
    ASSERT_TRUE(
        storage->CommitTree({{{"users", std::string("u") + std::to_string(i % 64)}, value}}).ok());
    std::error_code ec;
    largest = std::max(largest, std::filesystem::file_size(dir / "cloud.db-wal", ec));
  }
  EXPECT_LE(largest, kLimit + 2 * blob.size());
  auto tree = storage->LoadTree();
  ASSERT_TRUE(tree.ok());
  EXPECT_EQ(tree.value()["users"]["u31"]["n"], 799);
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
  for (const std::string& f : {file, dir / "cloud.db-wal", dir / "cloud.db-shm"}) {
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0) << f;
    EXPECT_EQ(st.st_mode & 077, 0u) << f << " mode " << std::oct << (st.st_mode & 0777);
  }
}

TEST(CloudStorage, BadUrlsAreRefused) {
  test::TempDir dir;
  EXPECT_EQ(OpenStorage("mysql://x", dir.path(), SyncMode::Full).error().kind, "bad-request");
  EXPECT_EQ(OpenStorage("sqlite:", dir.path(), SyncMode::Full).error().kind, "bad-request");
  EXPECT_EQ(OpenStorage("postgres://nobody@/x?host=/nonexistent", dir.path(), SyncMode::Full)
                .error()
                .kind,
            "unavailable");
}

}  // namespace
}  // namespace skyduel::cloud

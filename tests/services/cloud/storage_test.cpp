// The storage contract, run on each backend: SQLite always, PostgreSQL when
// the machine can start a throwaway cluster.
#include <gtest/gtest.h>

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

INSTANTIATE_TEST_SUITE_P(Backends, StorageContract, ::testing::Values("sqlite", "postgres"));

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

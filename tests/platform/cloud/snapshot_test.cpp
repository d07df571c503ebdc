// Snapshots and values as the game reads and writes them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/cloud/snapshot.h"
#include "platform/cloud/snapshot_internal.h"
#include "platform/cloud/value.h"

namespace platform::cloud {
namespace {

TEST(CloudSnapshot, ChildrenValuesAndConversions) {
  auto s = Snapshot::FromJson("u1", R"({"username":"Ace_Pilot","userID":"00412345",
    "generalStatistics":{"victories":12,"countFights":40,"big":3000000000,"ratio":2.5},
    "Shop":{"plane_fire":true},"generalSetting":{"showScarf":"false"}})");
  EXPECT_TRUE(s.Exists());
  EXPECT_EQ(s.Key(), "u1");
  EXPECT_EQ(s.Child("userID").ValueText(), "00412345");  // leading zeros kept
  // Text made of digits converts too, read as decimal in spite of the leading zeros.
  EXPECT_EQ(s.Child("userID").AsInt(), 412345);
  EXPECT_EQ(s.Child("generalStatistics/victories").AsInt(), 12);
  EXPECT_EQ(s.Child("generalStatistics/countFights").AsFloat(), 40.0f);
  // The largest 32-bit signed value is 2147483647, so 3000000000 gives no value instead of
  // wrapping round.
  EXPECT_EQ(s.Child("generalStatistics/big").AsInt(), std::nullopt);  // outside 32 bits
  // A fraction is refused, not rounded to 2 or 3.
  EXPECT_EQ(s.Child("generalStatistics/ratio").AsInt(), std::nullopt);
  EXPECT_EQ(s.Child("generalStatistics/ratio").ValueText(), "2.5");
  EXPECT_EQ(s.Child("Shop/plane_fire").AsBool(), true);
  EXPECT_EQ(s.Child("generalSetting/showScarf").AsBool(), std::nullopt);  // text, not a boolean
  EXPECT_EQ(s.Child("generalSetting/showScarf").ValueText(), "false");
  EXPECT_EQ(s.Child("generalStatistics").ChildrenCount(), 4u);
  std::vector<std::string> keys;
  for (const auto& c : s.Child("generalStatistics").Children()) keys.push_back(c.Key());
  // Children come sorted by key, not in the order of the JSON text, where "victories" is first.
  EXPECT_EQ(keys, (std::vector<std::string>{"big", "countFights", "ratio", "victories"}));
  // A path through a missing child gives a snapshot that does not exist, so callers need no check
  // at each step.
  EXPECT_FALSE(s.Child("missing/deeper").Exists());
  EXPECT_EQ(s.Child("missing").ValueText(), "");
  EXPECT_EQ(s.Child("missing").JsonText(), "null");
  // Broken JSON ends up the same way as missing data, without an exception.
  EXPECT_FALSE(Snapshot::FromJson("x", "{broken").Exists());
  EXPECT_FALSE(Snapshot().Exists());
}

TEST(CloudSnapshot, QueryResultsKeepQueryOrder) {
  // Results come as pairs of key and value. Sorting by key would put "aa" first, so "zz" in front
  // shows that the query's order is kept.
  auto s =
      MakeQuerySnapshot("users", nlohmann::json::parse(R"([["zz",{"n":"a"}],["aa",{"n":"b"}]])"));
  ASSERT_EQ(s.ChildrenCount(), 2u);
  EXPECT_EQ(s.Children()[0].Key(), "zz");
  EXPECT_EQ(s.Children()[1].Child("n").ValueText(), "b");
  // A query with no matches counts as not existing.
  EXPECT_FALSE(MakeQuerySnapshot("users", nlohmann::json::array()).Exists());
}

TEST(CloudValue, BuildsJsonWithMembersInOrder) {
  EXPECT_EQ(Value::Int(-5).JsonText(), "-5");
  EXPECT_EQ(Value::Bool(true).JsonText(), "true");
  EXPECT_EQ(Value::String("Ace \"Red\"").JsonText(), R"("Ace \"Red\"")");
  // Sorted by key, "recipientID" would come before "senderID"; the expected text keeps the order
  // given here.
  EXPECT_EQ(Value::Object({{"senderID", Value::String("00000001")},
                           {"recipientID", Value::String("00000002")}})
                .JsonText(),
            R"({"senderID":"00000001","recipientID":"00000002"})");
  EXPECT_EQ(Value::Null().JsonText(), "null");
}

}  // namespace
}  // namespace platform::cloud

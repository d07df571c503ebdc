// The in-memory tree and ordered queries.
#include <gtest/gtest.h>

#include "services/cloud/push_id.h"
#include "services/cloud/query.h"
#include "services/cloud/tree.h"

namespace skyduel::cloud {
namespace {

TEST(CloudTree, ReplaceNormalizesAndPrunes) {
  Json root = Json::object();
  Replace(root, {"users", "u", "stats", "wins"}, 3);
  Replace(root, {"users", "u", "name"}, "Ace");
  EXPECT_EQ(ValueAt(root, {"users", "u"}), Json({{"stats", {{"wins", 3}}}, {"name", "Ace"}}));
  // A scalar on the way is replaced by the object the write needs.
  Replace(root, {"users", "u", "name", "first"}, "A");
  EXPECT_EQ(ValueAt(root, {"users", "u", "name"}), Json({{"first", "A"}}));
  // Nulls and empty objects inside a value mean absent.
  Replace(root, {"users", "v"}, {{"a", nullptr}, {"b", Json::object()}, {"c", 1}});
  EXPECT_EQ(ValueAt(root, {"users", "v"}), Json({{"c", 1}}));
  // Removing the last child removes the parents it leaves empty.
  Replace(root, {"users", "u", "stats", "wins"}, nullptr);
  EXPECT_EQ(Find(root, {"users", "u", "stats"}), nullptr);
  Replace(root, {"users"}, nullptr);
  EXPECT_EQ(Find(root, {}), nullptr);
}

TEST(CloudTree, LeavesRoundTrip) {
  Json value = {{"a", {{"b", 1}, {"c", "x"}}}, {"d", true}, {"\xD1\x81urrency", {{"gold", 5}}}};
  std::vector<std::pair<std::string, Json>> leaves;
  CollectLeaves(value, {"users", "u"}, leaves);
  EXPECT_EQ(leaves.size(), 4u);
  Json rebuilt = TreeFromLeaves(leaves);
  EXPECT_EQ(ValueAt(rebuilt, {"users", "u"}), value);
}

TEST(CloudQuery, OrdersMixedValuesThenKeysAndFiltersRanges) {
  Json node = {{"k1", {{"n", "ace"}}}, {"k2", {{"n", 5}}},       {"k3", {{"n", true}}},
               {"k4", {{"x", 1}}},     {"k5", {{"n", "acorn"}}}, {"k6", {{"n", "b"}}},
               {"k7", {{"n", "ace"}}}, {"k8", {{"n", 2.5}}},     {"k9", {{"n", false}}}};
  auto keys = [&](const Query& q) {
    std::vector<std::string> out;
    for (const auto& [k, v] : RunQuery(&node, q)) out.push_back(k);
    return out;
  };
  Query all{"n", {}, {}, {}, 0};
  EXPECT_EQ(keys(all),
            (std::vector<std::string>{"k4", "k9", "k3", "k8", "k2", "k1", "k7", "k5", "k6"}));
  Query prefix{"n", {}, Json("ac"), Json("ac\xEF\xA3\xBF"), 0};
  EXPECT_EQ(keys(prefix), (std::vector<std::string>{"k1", "k7", "k5"}));
  Query equal{"n", Json("ace"), {}, {}, 0};
  EXPECT_EQ(keys(equal), (std::vector<std::string>{"k1", "k7"}));
  // The limit is left to the caller, which drops hidden children first.
  Query numbers{"n", {}, Json(2), Json(5), 1};
  EXPECT_EQ(keys(numbers), (std::vector<std::string>{"k8", "k2"}));
  EXPECT_TRUE(Matches(numbers, &node["k2"]));
  EXPECT_FALSE(Matches(numbers, &node["k1"]));
  EXPECT_FALSE(Matches(numbers, nullptr));
  EXPECT_TRUE(RunQuery(nullptr, all).empty());
}

TEST(CloudPushIds, SortInCreationOrderEvenWithinOneMillisecond) {
  PushIdGenerator gen;
  std::vector<std::string> keys;
  for (int i = 0; i < 5000; ++i) keys.push_back(gen.Next(1700000000000 + i / 1000));
  keys.push_back(gen.Next(1600000000000));  // a clock that stepped back
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
  for (const auto& k : keys) EXPECT_EQ(k.size(), 20u);
}

}  // namespace
}  // namespace skyduel::cloud

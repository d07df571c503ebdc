// The tree layout: keys byte for byte, the skin catalogue and its rules,
// the queue messages and the name forms.
#include <gtest/gtest.h>

#include "game/cloud/cloud_layout.h"

namespace game::cloud {
namespace {

// The first letter of kCurrency is the Cyrillic es, two bytes in UTF-8 (D1 81), and Latin
// "urrency" follows. The key is therefore 2 + 7 = 9 bytes long, although it looks like the eight
// letters of "currency".
TEST(CloudLayout, CurrencyKeyBeginsWithCyrillicEs) {
  const std::string key = kCurrency;
  // The length is asserted first, so a shorter key ends the test here and the byte reads and
  // substr(2) below stay in range.
  ASSERT_EQ(key.size(), 9u);
  EXPECT_EQ(static_cast<unsigned char>(key[0]), 0xD1);
  EXPECT_EQ(static_cast<unsigned char>(key[1]), 0x81);
  EXPECT_EQ(key.substr(2), "urrency");
  // Retyping the key on a Latin keyboard looks the same on screen but names a different node of
  // the tree.
  EXPECT_NE(key, "currency");
  EXPECT_EQ(UserPath("u1", kCurrency, kGold), "users/u1/\xD1\x81urrency/gold");
}

TEST(CloudLayout, CatalogueIndicesBothWays) {
  const char* planes[] = {"364b1ba2", "b1e99f24", "8954c813", "b830e107", "34fc24f9",
                          "32262a9d", "116d65af", "e6085cb8", "e80e6043", "8ff233bc"};
  // An id's place in the list is its index: "b830e107" stands at 3, and both the function and the
  // map must answer 3. The loop bound comes from the catalogue, so a skin added there needs its id
  // in this list too.
  for (int i = 0; i < kPlaneSkinCount; ++i) {
    EXPECT_EQ(PlaneSkinIndex(planes[i]), i);
    EXPECT_EQ(PlaneIndexMap().at(planes[i]), i);
  }
  const char* pilots[][2] = {{"6f14e0fc", "red"},    {"b2a13a24", "cosmos"}, {"84cfa46b", "viking"},
                             {"0272d57f", "farmer"}, {"0c8cd598", "monkey"}, {"4d70b2fb", "pink"},
                             {"93bd9bf6", "pirat"}};
  for (int i = 0; i < kPersonSkinCount; ++i) {
    EXPECT_EQ(PersonSkinIndex(pilots[i][0]), i);
    EXPECT_STREQ(kPersonSkins[static_cast<size_t>(i)].name, pilots[i][1]);
  }
  // An unknown or empty id falls back to index 0, the entry that the two default constants name.
  EXPECT_EQ(PlaneSkinIndex("deadbeef"), 0);
  EXPECT_EQ(PersonSkinIndex(""), 0);
  EXPECT_STREQ(kDefaultPlaneSkin, planes[0]);
  EXPECT_STREQ(kDefaultPersonSkin, pilots[0][0]);
}

TEST(CloudLayout, AvailabilityFollowsPurchasesCraftingAndMatches) {
  Ownership none;
  std::vector<int> planes, pilots;
  for (int i = 0; i < kPlaneSkinCount; ++i)
    if (IsPlaneSkinAvailable(i, none)) planes.push_back(i);
  for (int i = 0; i < kPersonSkinCount; ++i)
    if (IsPersonSkinAvailable(i, none)) pilots.push_back(i);
  EXPECT_EQ(planes, (std::vector<int>{0, 1, 2, 8}));
  EXPECT_EQ(pilots, (std::vector<int>{0, 5}));

  // Positional initialisation: eight flags in member order, then the fight count. 150 is the
  // highest fight threshold tested here, so every skin opens.
  Ownership all{true, true, true, true, true, true, true, true, 150};
  for (int i = 0; i < kPlaneSkinCount; ++i) EXPECT_TRUE(IsPlaneSkinAvailable(i, all)) << i;
  for (int i = 0; i < kPersonSkinCount; ++i) EXPECT_TRUE(IsPersonSkinAvailable(i, all)) << i;

  struct Case {
    float fights;
    bool farmer, pirat, viking;
  };
  // The rows sit on the thresholds: 49 fights open none of the three, 50 the farmer, 100 also the
  // pirat, and the viking is shut at 149 and open at 150.
  for (const auto& c :
       {Case{49, false, false, false}, Case{50, true, false, false}, Case{100, true, true, false},
        Case{149, true, true, false}, Case{150, true, true, true}}) {
    Ownership o;
    o.countFights = c.fights;
    EXPECT_EQ(IsPersonSkinAvailable(3, o), c.farmer) << c.fights;
    EXPECT_EQ(IsPersonSkinAvailable(6, o), c.pirat) << c.fights;
    EXPECT_EQ(IsPersonSkinAvailable(2, o), c.viking) << c.fights;
  }
  Ownership corn;
  corn.cornCrafted = true;
  EXPECT_TRUE(IsPlaneSkinAvailable(3, corn));
  // Crafting is tracked per plane: the corn flag opens plane 3 and leaves plane 7 shut.
  EXPECT_FALSE(IsPlaneSkinAvailable(7, corn));
  // Valid indices are 0 to 9, so 10 is refused even to a player who owns everything.
  EXPECT_FALSE(IsPlaneSkinAvailable(10, all));
}

TEST(CloudLayout, MessagesAreCompactWithMembersInOrder) {
  EXPECT_EQ(ToJson(BattleRequest{"00412345", "07654321"}),
            R"({"senderID":"00412345","recipientID":"07654321"})");
  EXPECT_EQ(ToJson(FriendAcceptInfo{"uidA", "uidB", "Ace Pilot"}),
            R"({"senderID":"uidA","recipientID":"uidB","username":"Ace Pilot"})");
  // Members are found by name, so their order matters only when writing. A number where text is
  // expected, or a missing member, rejects the whole message.
  auto parsed = ParseBattleRequest(R"({"recipientID":"2","senderID":"1"})");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->senderID, "1");
  EXPECT_FALSE(ParseBattleRequest(R"({"senderID":1,"recipientID":"2"})"));
  EXPECT_FALSE(ParseFriendAcceptInfo(R"({"senderID":"a","recipientID":"b"})"));
  EXPECT_FALSE(ParseFriendAcceptInfo("not json"));
}

TEST(CloudLayout, NamesPlayerIdsAndKeys) {
  EXPECT_EQ(StoredName("Ace Pilot"), "Ace_Pilot");
  EXPECT_EQ(ShownName("Ace_Pilot"), "Ace Pilot");
  EXPECT_EQ(LowercaseName("Ace_Pilot"), "ace_pilot");
  // Lowercasing works on letters and not on single bytes: D0 AF becomes D1 8F, so the lead byte
  // changes as well. The es that is already small and the underscore pass through unchanged.
  EXPECT_EQ(LowercaseName("\xD0\x90\xD1\x81_\xD0\xAF\xD0\x81"),
            "\xD0\xB0\xD1\x81_\xD1\x8F\xD1\x91");  // Ас_ЯЁ
  EXPECT_TRUE(IsPlayerId("00412345"));
  EXPECT_FALSE(IsPlayerId("0041234"));
  EXPECT_FALSE(IsPlayerId("0041234a"));
  EXPECT_EQ(NotificationKey("00412345"), "notification_00412345");
  EXPECT_EQ(AchievementLevelKey(2), "level_2");
  EXPECT_TRUE(DefaultPartValue("red"));
  EXPECT_FALSE(DefaultPartValue("cornPlane"));
  EXPECT_STREQ(kMatchStatistics[0], "timeInGame");
  EXPECT_STREQ(kMatchStatistics[7], "countKills");
}

}  // namespace
}  // namespace game::cloud

// The saved-game record and how a record read back is shown; the build's
// achievement identifiers against the desktop service's.
#include "game/gameservice/achievement_ids.h"
#include "game/gameservice/saved_game_service.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <set>

namespace game {
namespace {

// Gives the raw UTF-8 bytes, so a Cyrillic letter counts as two.
std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

TEST(SavedGameRecord, IsTheTextThenTheNumber) {
  EXPECT_EQ(SavedGameRecord("Hello, world!", 123123), Bytes("Hello, world!;123123"));
  EXPECT_EQ(SavedGameRecord("Привет", -5), Bytes("Привет;-5"));
}

TEST(SavedGameRecord, ShowsAtMostThreePiecesAsAscii) {
  struct Case {
    std::string data;
    std::string shown;
  };
  // The bytes are split at semicolons and the first three pieces are joined by spaces. Empty
  // pieces count: "a;;b" gives "a", "" and "b", hence two spaces, and ";" gives two empty pieces
  // with one space between.
  const Case cases[] = {
      {"Hello, world!;123123", "Hello, world! 123123"},
      {"one", "one"},
      {"a;b;c;d;e", "a b c"},
      {"a;;b", "a  b"},
      {";", " "},
      {"Привет;1", "???????????? 1"},  // twelve bytes beyond ASCII
  };
  for (const Case& c : cases) EXPECT_EQ(ShownRecord(Bytes(c.data)), c.shown) << c.data;
}

TEST(AchievementIds, TheBuildsTwelveAreTheOnesTheDesktopServiceAccepts) {
  const auto& ids = gameservice::AchievementIds();
  // A set drops duplicates, so equal sizes prove that the build's identifiers are all different.
  std::set<std::string> distinct(ids.begin(), ids.end());
  EXPECT_EQ(distinct.size(), ids.size());
  std::ifstream file(SKYDUEL_SOURCE_DIR "/services/cloud/games_service_achievements.json");
  auto service = nlohmann::json::parse(file, nullptr, false)["achievements"];
  ASSERT_TRUE(service.is_array());
  // Comparing sets ignores the order in the service's file, but an identifier missing or added on
  // either side fails.
  EXPECT_EQ(distinct, service.get<std::set<std::string>>());
  EXPECT_EQ(gameservice::AchievementId(cloud::AchievementCategory::Battle, 3), ids[7]);
}

}  // namespace
}  // namespace game

// The new player's name check and the two drawn values of the record.
#include "game/account/new_pilot.h"
#include "engine/core/random.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace {

using game::account::DrawPilotColour;
using game::account::DrawPlayerId;
using game::account::RemoveExtraSpaces;
using game::account::StoredPilotName;

// A typed name is cut at spaces into words, the first two are joined by an underscore and the rest
// are dropped, so "  Ab   Cd   Ef " is stored as "Ab_Cd". The underscore comes only from that
// join: one typed by the player is refused. Just the first character of the whole name has to be a
// letter, which is why "Ab 1" passes and "1Ab" does not.
TEST(PilotName, TypedNamesAreTidiedCheckedAndStored) {
  struct Case {
    const char* typed;
    const char* stored;  // nullptr: refused
  };
  const Case cases[] = {
      {"  Ab   Cd   Ef ", "Ab_Cd"},
      {"A", nullptr},
      {"Ab", "Ab"},
      {"1Ab", nullptr},
      {"Ab-Cd", nullptr},
      {"\xD0\x81\xD0\xB6", nullptr},             // Ёж: Ё is outside the letter ranges
      {"\xD0\x95\xD0\xB6", "\xD0\x95\xD0\xB6"},  // Еж
      {"\xD0\xB6\xD1\x91", nullptr},             // жё
      {"Pilot7 Ace", "Pilot7_Ace"},
      {"Ab 1", "Ab_1"},
      {"Ab\tCd", "AbCd"},  // tabs go after the split
      {"\tAb", "Ab"},
      {"", nullptr},
      {"   ", nullptr},
      {"Ab_Cd", nullptr},
      {"Jos\xC3\xA9", nullptr},  // é is not a basic Latin letter
      {"Ab\xFF", nullptr},       // broken UTF-8
  };
  for (const Case& c : cases) {
    auto stored = StoredPilotName(c.typed);
    if (c.stored) {
      ASSERT_TRUE(stored) << "refused: \"" << c.typed << "\"";
      EXPECT_EQ(*stored, c.stored);
    } else {
      EXPECT_FALSE(stored) << "accepted: \"" << c.typed << "\" as \"" << stored.value_or("")
                           << "\"";
    }
  }
  // Called directly, the helper keeps the same two words but leaves a plain space between them.
  EXPECT_EQ(RemoveExtraSpaces("  one  two three "), "one two");
  EXPECT_EQ(RemoveExtraSpaces(""), "");
}

TEST(NewPlayer, PlayerIdsAreEightDigitsAndColoursThreeNumbersFrom1To254) {
  // The fixed seed makes each run draw the same values, so the two checks after the loop cannot
  // fail by chance.
  engine::Random random(7);
  const std::regex colour(R"((\d+), (\d+), (\d+))");
  bool leadingZero = false;
  std::set<int> seen;
  for (int i = 0; i < 5000; ++i) {
    std::string id = DrawPlayerId(random);
    ASSERT_EQ(id.size(), 8u);
    for (char c : id) ASSERT_TRUE(c >= '0' && c <= '9') << id;
    leadingZero |= id[0] == '0';
    std::string text = DrawPilotColour(random);
    // The match holds iterators into the text, so the text has to be a named string that outlives
    // it.
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, colour)) << text;
    // Group 0 is the whole match; the three numbers are groups 1 to 3.
    for (int k = 1; k <= 3; ++k) {
      int v = std::stoi(m[k]);
      ASSERT_TRUE(v >= 1 && v <= 254) << text;
      seen.insert(v);
    }
  }
  EXPECT_TRUE(leadingZero) << "a leading 0 is kept";
  EXPECT_TRUE(seen.contains(1) && seen.contains(254)) << "both ends of the colour range are drawn";
}

}  // namespace

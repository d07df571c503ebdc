// Random pilot names from the game's own word lists, in every language.
#include "game/account/random_nickname.h"
#include "engine/core/game_object.h"
#include "engine/device/locale.h"
#include "game/account/new_pilot.h"
#include "game/components.h"
#include "tests/engine/support/engine_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(RandomNickname, NamesStayWithin24CharactersAndPassTheNameCheckInEveryLanguage) {
  enginetest::EngineFixture f({R"({"include": ["scenes/templates/nicknames.json"],
                                   "objects": [{"template": "NameGenerator"}]})"});
  // The scene includes the template file by a path under the fixture's own assets folder, so the
  // real word lists must be copied there before the scene starts.
  std::filesystem::create_directories(f.dir() + "/assets/scenes/templates");
  std::filesystem::copy_file(SKYDUEL_SOURCE_DIR "/assets/scenes/templates/nicknames.json",
                             f.dir() + "/assets/scenes/templates/nicknames.json");
  // The component types have to be known before the start, when the template is turned into an
  // object.
  game::RegisterGameComponents(f.engine().registry());
  f.Start(0);
  auto* names = f.scene().FindAny("NameGenerator")->GetComponent<game::RandomNickname>();
  ASSERT_NE(names, nullptr);
  for (const char* locale :
       {"ru_RU", "en_US", "zh_CN", "fr_FR", "de_DE", "ja_JP", "pt_BR", "es_ES", "hi_IN", "ko_KR"}) {
    f.engine().locale().Select(locale);
    for (int i = 0; i < 3000; ++i) {
      names->GetRandomName();
      // Joined by one space, as a player would type it, so the space counts towards the limit and
      // the name check sees separate words.
      std::string name = names->firstName + " " + names->lastName;
      ASSERT_LE(game::CodepointCount(name), game::RandomNickname::kMaxNameLength)
          << locale << ": " << name;
      ASSERT_FALSE(names->firstName.empty() || names->lastName.empty())
          << locale << ": the lists' last entries are never drawn";
      ASSERT_TRUE(game::account::StoredPilotName(name))
          << locale << ": " << name << " would be refused";
    }
  }
  // Lists where most pairs are too long: the draw repeats until one fits.
  f.engine().locale().Select("en_US");
  // With the last entries left out, four pairs can be drawn. The long first name with the long
  // last name gives 20 + 1 + 11 = 32 characters and must be drawn again; the others give 23, 14
  // and 5 and fit within 24.
  names->en_first = "supercalifragilistic,ab,unused";
  names->en_last = "Thunderbolt,Cd,Unused";
  for (int i = 0; i < 200; ++i) {
    names->GetRandomName();
    EXPECT_LE(game::CodepointCount(names->firstName + " " + names->lastName), 24u);
    EXPECT_NE(names->lastName, "Unused");
  }
}

}  // namespace

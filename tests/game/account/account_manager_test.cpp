// The account controller across scene changes: one controller at a time.
#include "game/account/account_manager.h"
#include "engine/core/game_object.h"
#include "engine/device/prefs.h"
#include "game/components.h"
#include "tests/engine/support/engine_fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(AccountManager, ANewEntryIntoTheSignInSceneReplacesTheControllerThatLivedOn) {
  enginetest::EngineFixture f(
      {R"({"objects": [{"name": "AccountManager", "components": [{"type": "AccountManager"}]}]})",
       R"({"objects": [{"name": "Menu"}]})"});
  // Scene 0 names the AccountManager type, so the game's components must be registered before
  // Start loads it.
  game::RegisterGameComponents(f.engine().registry());
  f.engine().prefs().SetString("Training", "true");
  f.Start(0);
  f.Frames(1);
  game::AccountManager* first = game::AccountManager::Instance.get();
  ASSERT_NE(first, nullptr);
  f.engine().scenes().LoadScene(1);
  f.Frames(2);
  EXPECT_EQ(game::AccountManager::Instance.get(), first) << "it lives on in the menu";
  f.engine().scenes().LoadScene(0);
  f.Frames(2);
  // Checked before the comparison below, since a null instance would also differ from first.
  ASSERT_TRUE(game::AccountManager::Instance);
  // Only the address is compared: the first controller may be gone by now, so it must not be
  // dereferenced.
  EXPECT_NE(game::AccountManager::Instance.get(), first);
  int controllers = 0;
  // Destroyed objects can still be in the list, so they are skipped.
  for (auto& o : f.engine().persistentScene().objects())
    if (!o->destroyed() && o->GetComponent<game::AccountManager>()) ++controllers;
  EXPECT_EQ(controllers, 1);
}

}  // namespace

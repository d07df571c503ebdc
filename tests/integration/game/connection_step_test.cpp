// A new player's first way into the menu, played on the real binary: register,
// sign in, name the pilot, and the connection step takes it to the menu
// through the relay.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/integration/game/game_process.h"

namespace skyduel::test {
namespace {

TEST(ConnectionStep, ANewPilotReachesTheMenuThroughTheRelay) {
  TempDir dir;
  std::filesystem::create_directories(dir / "prefs");
  WriteFile(dir / "prefs/prefs.json", R"({"Training": {"type": "string", "value": "true"}})");
  WriteFile(dir / "input.txt",
            "0.5 click ToRegisterButton\n"
            "0.7 type emailRegisterField pilot@example.com\n"
            "0.8 type passwordRegisterField secret-wings-42\n"
            "0.9 type repeatPassRegField secret-wings-42\n"
            "1.0 click RegisterButton\n"
            "4.0 click ConfirmBoxOk\n"
            "4.5 type emailLoginField pilot@example.com\n"
            "4.6 type passwordLoginField secret-wings-42\n"
            "4.7 click LoginButton\n"
            "8.0 type nickname Ace\n"
            "8.2 click LoadFirstTime\n");
  GameProcess game({"--scene", "0", "--headless", "--seconds", "14", "--input", dir / "input.txt",
                    "--prefs", dir / "prefs", "--data", dir / "data", "--cloud", "ws://127.0.0.1:0",
                    "--relay", "127.0.0.1:0", "--report", "json"});
  ASSERT_EQ(game.Wait(), 0) << game.Log();
  EXPECT_EQ(game.Report().value("scene", -1), 1) << game.Log();
  EXPECT_EQ(game.Report().value("errors", -1), 0) << game.Log();
  EXPECT_EQ((game.Output() + game.Log()).find("secret-wings-42"), std::string::npos)
      << "the password is never logged";
}

}  // namespace
}  // namespace skyduel::test

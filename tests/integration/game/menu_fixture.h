#pragma once
// The menu against a real skyduel-cloud: players with the keys account
// creation writes and more, the menu signed in as one of them and run until
// its profile is loaded and written, and what the record then holds.

#include "engine/device/prefs.h"
#include "engine/ui/graphic.h"
#include "game/cloud/data_base.h"
#include "game/cloud/write_tasks.h"
#include "game/shell/shell.h"
#include "tests/integration/cloud/test_client.h"
#include "tests/integration/game/game_run.h"
#include "tests/services/cloud/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace skyduel::test {

inline nlohmann::json Statistics(int wins, int loses, int fights, int kills, int deads, int shots,
                                 int hits, int minutes) {
  return {{"victories", wins},   {"lose", loses},         {"countFights", fights},
          {"countKills", kills}, {"countDeads", deads},   {"countShots", shots},
          {"countHits", hits},   {"timeInGame", minutes}, {"countPlanes", 1}};
}

class MenuFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    engine::Prefs prefs(prefsDir_.path());
    prefs.SetString("Training", "true");
    ASSERT_TRUE(prefs.Save());
  }

  // A player with the keys account creation writes, and `more` over them.
  // Player IDs are unique; the first is 01234567.
  Player NewPlayer(const std::string& email,
                   const nlohmann::json& more = nlohmann::json::object()) {
    Player p = SignUp(server_, email);
    std::string id = std::to_string(1234567 + players_++);
    nlohmann::json record = {{"username", "Rookie"},
                             {"username_lowercase", "rookie"},
                             {"userID", std::string(8 - id.size(), '0') + id},
                             {"accountId", p.uid},
                             {"colorPers", "17, 250, 3"}};
    record.update(more);
    Put(p, "", record);
    return p;
  }
  void Put(Player& p, const std::string& key, const nlohmann::json& value) {
    std::string path = "users/" + p.uid + (key.empty() ? "" : "/" + key);
    auto r = p.client->Ask(Op::Set, {{"path", path}, {"value", value}});
    ASSERT_TRUE(r.ok()) << path << ": " << KindOf(r);
  }
  nlohmann::json Stored(Player& p, const std::string& key = "") {
    auto r = p.client->Ask(Op::Get, {{"path", "users/" + p.uid + (key.empty() ? "" : "/" + key)}});
    EXPECT_TRUE(r.ok()) << key;
    return r.ok() ? r.value()["value"] : nlohmann::json();
  }

  // The menu signed in as `p`, run until its profile is loaded and written.
  std::unique_ptr<GameRun> Menu(const Player& p) {
    auto run = std::make_unique<GameRun>(server_.Url(), prefsDir_.path());
    auto signedIn = run->Await(run->auth().SignInWithEmail(p.email, "secret1"));
    EXPECT_TRUE(signedIn.ok());
    run->Start(game::kSceneMenu);
    EXPECT_TRUE(run->Until([] { return Settled(); })) << "the menu did not load";
    return run;
  }
  static bool Settled() {
    game::DataBase* db = game::DataBase::Instance.get();
    return db && db->loaded() && db->writes() && !db->writes()->Pending() &&
           !db->achievements.busy();
  }
  static std::string Text(GameRun& run, const std::string& name) {
    auto* o = run.Object(name);
    auto* t = o ? o->GetComponent<engine::Text>() : nullptr;
    return t ? t->text : "<no text " + name + ">";
  }
  // Opens a panel from the main one and waits out its transition.
  static void Open(GameRun& run, const std::string& button, const std::string& panel) {
    run.Click(button);
    EXPECT_TRUE(run.Until([&] { return run.Shown(panel); })) << panel;
    run.Frames(30);
  }

  CloudProcess server_;
  TempDir prefsDir_;
  int players_ = 0;
};

}  // namespace skyduel::test

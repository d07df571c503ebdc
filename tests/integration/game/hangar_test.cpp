// The hangar against a real skyduel-cloud: a part paid with silver or gold
// or refused with its message, the fourth part and the assembly, a plane
// the record does not hold yet, the starting plane, leaving by the back
// key, and what happens between a purchase's read of the balance and its
// debit.
#include "engine/ui/graphic.h"
#include "engine/ui/input.h"
#include "engine/ui/selectable.h"
#include "game/cloud/cloud_layout.h"
#include "game/cloud/data_base.h"
#include "game/crafting/crafting_planes.h"
#include "tests/integration/game/menu_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <functional>

namespace skyduel::test {
namespace {

using nlohmann::json;

const std::string kCurrency = game::cloud::kCurrency;
// The no-break space, U+00A0 in UTF-8, which separates the digit groups of the silver amounts on
// screen: 4989 is shown as 4, this space, then 989.
const std::string kNbsp = "\xC2\xA0";
// These names serve both as keys in a plane's record and as the beginnings of object names such as
// FuselageReady and WingsNotActive.
const char* const kParts[] = {"Fuselage", "Wings", "Engine", "Tail"};
const char* const kPlaneButtons[] = {"SelectedRed", "SelectedCornPlane", "SelectedRedWhite",
                                     "SelectedPlaneNew"};

// Crafted is a flag of its own. Four parts with `crafted` false are a plane that is complete but
// not yet assembled.
json Parts(bool fuselage, bool wings, bool engine, bool tail, bool crafted = false) {
  return {{"Fuselage", fuselage},
          {"Wings", wings},
          {"Engine", engine},
          {"Tail", tail},
          {"Crafted", crafted}};
}

// Sets up players with a chosen balance and corn plane, and leads the hangar up to the purchase
// confirmation. The last click on Buy is left to the tests, which look at the state just before
// it.
class Hangar : public MenuFixture {
 protected:
  // A player whose corn plane has `corn`; the other planes as for a new one.
  Player Pilot(const std::string& email, int silver, int gold, const json& corn) {
    json planes = {{"red", Parts(true, true, true, true, true)},
                   {"cornPlane", corn},
                   {"redWhite", Parts(false, false, false, false)},
                   {"newPlane", Parts(false, false, false, false)}};
    return NewPlayer(email,
                     {{kCurrency, {{"silver", silver}, {"gold", gold}}}, {"partsPlanes", planes}});
  }
  // The instance belongs to the running menu, so this is for use only while a run exists.
  static game::CraftingPlanes& Crafting() { return *game::CraftingPlanes::Instance; }
  // Nothing under way: no profile read or write, no hangar task, no answer
  // still to come.
  static bool Quiet(GameRun& run) {
    return Settled() && !Crafting().busy() && run.connection().OutstandingRequests() == 0;
  }
  // The hangar open and `button`'s plane shown, its arrival played out.
  static void Show(GameRun& run, const std::string& button) {
    // The hangar is opened only when it is not up yet, so a test may call this again to change
    // planes.
    if (!run.Shown("PlaneCrafting")) Open(run, "ClickPlaneCrafting", "PlaneCrafting");
    run.Click(button);
    ASSERT_TRUE(run.Until([&] { return Quiet(run); }));
  }
  // Through the part's button and its price panel to the confirmation.
  static void AskToBuy(GameRun& run, const std::string& part, const std::string& currency) {
    run.Click("Click" + part);
    // A frame after each click lets the next panel come up before its button is looked for.
    run.Frame();
    run.Click("Buy" + part + "Via" + currency);
    run.Frame();
    ASSERT_TRUE(run.Shown("modulAccept"));
  }
  static bool Interactable(GameRun& run, const std::string& button) {
    return run.Object(button)->GetComponent<engine::Button>()->interactable;
  }
};

TEST_F(Hangar, APartIsPaidWithSilverOrGoldOrRefusedWithItsMessage) {
  struct Case {
    const char* what;
    int silver, gold;
    const char* part;
    const char* currency;
    const char* refusal;  // null: bought
    int silverAfter, goldAfter;
    std::string silverShown;
  };
  // Each balance sits close to its price. The fuselage costs 4090 silver and leaves 0; the wings
  // cost 4990, so 4989 is one short. The engine costs 54 gold, so 60 leaves 6, while 27 gold does
  // not pay for the tail. A refusal leaves both currencies as they were.
  const Case cases[] = {
      {"exactly the fuselage's silver", 4090, 50, "Fuselage", "Silver", nullptr, 0, 50, "0"},
      {"one silver short of the wings", 4989, 0, "Wings", "Silver", "Insufficient silver", 4989, 0,
       "4" + kNbsp + "989"},
      {"the engine's gold", 7, 60, "Engine", "Gold", nullptr, 7, 6, "7"},
      {"27 gold for the tail", 0, 27, "Tail", "Gold", "Insufficient corncoins", 0, 27, "0"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets an account of its own, so no balance or part carries over from the one
    // before.
    Player p = Pilot("buyer" + std::to_string(++n) + "@example.com", c.silver, c.gold,
                     Parts(false, false, false, false));
    auto run = Menu(p);
    Show(*run, "SelectedCornPlane");
    AskToBuy(*run, c.part, c.currency);
    run->Click("Buy");
    ASSERT_TRUE(run->Until([&] { return Quiet(*run); }));

    EXPECT_EQ(Stored(p, kCurrency), json({{"silver", c.silverAfter}, {"gold", c.goldAfter}}));
    EXPECT_EQ(Stored(p, std::string("partsPlanes/cornPlane/") + c.part), c.refusal == nullptr);
    EXPECT_EQ(run->Shown(std::string(c.part) + "Ready"), c.refusal == nullptr);
    EXPECT_EQ(run->Shown(std::string(c.part) + "NotActive"), c.refusal != nullptr);
    EXPECT_EQ(run->Shown("errorBoxCraft"), c.refusal != nullptr);
    EXPECT_EQ(Text(*run, "errorTextCraft"), c.refusal ? c.refusal : "");
    // The silver stands on three screens, and all of them must follow the purchase, not just the
    // hangar that made it.
    for (const char* shown : {"angarSilver", "menuSilver", "ShopSilver"})
      EXPECT_EQ(Text(*run, shown), c.silverShown) << shown;
    EXPECT_EQ(Text(*run, "angarGold"), std::to_string(c.goldAfter));
    // One part of four at most is owned here, so the assembly must not be offered.
    EXPECT_FALSE(run->Shown("buttonCraft"));
  }
}

TEST_F(Hangar, TheFourthPartOffersTheAssemblyWhichMakesTheSkinSelectable) {
  // Only the tail is missing, so a single purchase completes the set. It costs 3290, which leaves
  // 1710 of the 5000 silver.
  Player p = Pilot("assembler@example.com", 5000, 0, Parts(true, true, true, false));
  auto run = Menu(p);
  Show(*run, "SelectedCornPlane");
  EXPECT_TRUE(run->Shown("info"));
  EXPECT_FALSE(run->Shown("buttonCraft"));
  AskToBuy(*run, "Tail", "Silver");
  EXPECT_EQ(Text(*run, "modulPriceText"), "3" + kNbsp + "290");
  run->Click("Buy");
  // Quiet alone could hold before the assembly button has appeared, so both are waited for.
  ASSERT_TRUE(run->Until([&] { return Quiet(*run) && run->Shown("buttonCraft"); }));
  EXPECT_EQ(Stored(p, "partsPlanes/cornPlane"), Parts(true, true, true, true));
  EXPECT_EQ(Stored(p, kCurrency + "/silver"), 1710);
  EXPECT_FALSE(run->Shown("info"));
  EXPECT_TRUE(run->Shown("gradient"));
  // Owning all four parts does not make the plane usable; that takes the separate assembly below.
  EXPECT_FALSE(game::DataBase::Instance->ownership.cornCrafted);

  run->Click("buttonCraft");
  ASSERT_TRUE(run->Until([&] { return Quiet(*run) && run->Shown("ModulWindow"); }));
  // Assembling changes only the Crafted flag; the four parts stay in the record.
  EXPECT_EQ(Stored(p, "partsPlanes/cornPlane"), Parts(true, true, true, true, true));
  EXPECT_TRUE(run->Shown("cornModulIcon"));
  EXPECT_FALSE(run->Shown("redWhiteModulIcon"));
  EXPECT_TRUE(run->Shown("infoCrafted"));
  EXPECT_FALSE(run->Shown("buttonCraft"));
  EXPECT_TRUE(run->Shown("cornCraftedIcon"));
  // The profile was loaded again after the write.
  const game::cloud::Ownership& own = game::DataBase::Instance->ownership;
  EXPECT_TRUE(own.cornCrafted);
  EXPECT_TRUE(game::cloud::IsPlaneSkinAvailable(3, own));
  EXPECT_EQ(run->Object("SkinPlane3")->GetComponent<engine::Image>()->color,
            engine::Color::White());
  // The starting plane and the corn plane make two. The same number must reach the stored
  // statistics.
  EXPECT_EQ(Text(*run, "PlanesInAngar"), "2");
  EXPECT_EQ(Stored(p, "generalStatistics/countPlanes"), 2);
}

TEST_F(Hangar, APlaneTheRecordLacksIsShownWithoutPartsAndGetsItsDefaults) {
  Player p = Pilot("newcomer@example.com", 100, 0, Parts(false, false, false, false));
  // Writing null removes the branch, which leaves a record that does not know this plane.
  Put(p, "partsPlanes/newPlane", nullptr);
  auto run = Menu(p);
  // Show is not used here because it waits until everything has loaded, and the switched-off
  // buttons in between could not be seen.
  Open(*run, "ClickPlaneCrafting", "PlaneCrafting");
  run->Click("SelectedPlaneNew");
  run->Frame();
  for (const char* button : kPlaneButtons)
    EXPECT_FALSE(Interactable(*run, button)) << button << " answers while a plane loads";
  ASSERT_TRUE(run->Until([&] { return Quiet(*run); }));

  // Showing the plane is enough to write its defaults; nothing was bought.
  EXPECT_EQ(Stored(p, "partsPlanes/newPlane"), Parts(false, false, false, false));
  for (const char* part : kParts) {
    EXPECT_TRUE(run->Shown(std::string(part) + "NotActive")) << part;
    EXPECT_FALSE(run->Shown(std::string(part) + "Ready")) << part;
  }
  EXPECT_TRUE(run->Shown("newPlaneIcon"));
  EXPECT_FALSE(run->Shown("cornPlaneIcon"));
  EXPECT_TRUE(run->Shown("info"));
  EXPECT_EQ(Crafting().SelectedIndex, 9);
  // Once loading is over the buttons answer again, except that of the plane now chosen.
  for (const char* button : kPlaneButtons)
    EXPECT_EQ(Interactable(*run, button), std::string(button) != "SelectedPlaneNew") << button;
}

TEST_F(Hangar, TheStartingPlaneHasNothingForSaleAndChoosingItAgainDoesNothing) {
  Player p = Pilot("starter@example.com", 9000, 90, Parts(false, false, false, false));
  auto run = Menu(p);
  Show(*run, "SelectedRed");
  for (const char* part : kParts) EXPECT_TRUE(run->Shown(std::string(part) + "Ready")) << part;
  EXPECT_TRUE(run->Shown("infoCrafted"));
  EXPECT_FALSE(run->Shown("info"));
  const int screen = Crafting().screenVersion();
  // Called directly, because the button of the chosen plane does not answer. An unchanged screen
  // version shows that the second choice did not rebuild the screen.
  Crafting().SelectedRed();
  EXPECT_EQ(Crafting().screenVersion(), screen);

  run->Click("ClickFuselage");
  run->Frame();
  EXPECT_FALSE(run->Shown("Fuselage")) << "no price for a part the plane has";
  // Even asked for directly, nothing is paid for it.
  Crafting().AskToBuy(0, game::crafting::Currency::Silver);
  Crafting().Buy();
  ASSERT_TRUE(run->Until([&] { return Quiet(*run); }));
  EXPECT_EQ(Stored(p, kCurrency), json({{"silver", 9000}, {"gold", 90}}));
  EXPECT_EQ(Stored(p, "partsPlanes/red"), Parts(true, true, true, true, true));
}

TEST_F(Hangar, TheBackKeyLeavesTheHangarAsBeforeAnyPlaneWasChosen) {
  // One part is owned and three are not, so both kinds of part marker are on screen and have to be
  // cleared on leaving.
  Player p = Pilot("leaver@example.com", 0, 0, Parts(true, false, false, false));
  auto run = Menu(p);
  Show(*run, "SelectedCornPlane");
  ASSERT_TRUE(run->Shown("FuselageReady"));
  run->engine().input().KeyDown("Escape");
  ASSERT_TRUE(run->Until([&] { return run->Shown("Menu"); }));
  run->engine().input().KeyUp("Escape");
  // Some more frames, so that anything still finishing after the menu is up would bring its object
  // back before the checks.
  run->Frames(30);

  EXPECT_EQ(Crafting().SelectedIndex, game::crafting::kNoPlane);
  EXPECT_FALSE(Crafting().selected);
  // The objects' own flags are read. With the hangar closed, Shown could be false because of a
  // hidden parent and would not prove that each one was reset.
  for (const char* hidden : {"SelectedPlane", "info", "infoCrafted", "gradient", "ModulWindow",
                             "FuselageReady", "WingsNotActive", "Fuselage", "cornPlaneIcon"})
    EXPECT_FALSE(run->Object(hidden)->activeSelf()) << hidden;
  EXPECT_FALSE(run->Object("CornBarPlanesActive")->activeSelf());
  EXPECT_TRUE(run->Object("CornBarPlanesNotActive")->activeSelf());
  // The corn plane's button was off while that plane was chosen, so it too must answer again.
  for (const char* button : kPlaneButtons) EXPECT_TRUE(Interactable(*run, button)) << button;
}

TEST_F(Hangar, WhatHappensBetweenAPurchasesReadAndItsDebitIsNeverLost) {
  struct Case {
    const char* what;
    std::function<void(Player&)> meanwhile;
    int silverAfter;
    bool bought;
    std::string silverShown;
  };
  // The purchase has read 5000 silver when each event strikes. With 6000 credited meanwhile, the
  // debit of 4090 must leave 1910; working from the old reading would leave 910. If the part has
  // arrived from elsewhere, it is shown as owned and nothing is paid. If the service is gone,
  // neither silver nor part changes.
  const Case cases[] = {
      {"a reward credited on another device",
       [&](Player& p) { Put(p, kCurrency + "/silver", 6000); }, 1910, true, "1" + kNbsp + "910"},
      {"the part bought on another device",
       [&](Player& p) { Put(p, "partsPlanes/cornPlane/Fuselage", true); }, 5000, true,
       "5" + kNbsp + "000"},
      {"the service lost", [&](Player&) { server_.Kill(SIGKILL); }, 5000, false,
       "5" + kNbsp + "000"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!server_.Running()) {
      ASSERT_TRUE(server_.Restart());
    }
    Player p = Pilot("between" + std::to_string(++n) + "@example.com", 5000, 0,
                     Parts(false, false, false, false));
    auto run = Menu(p);
    Show(*run, "SelectedCornPlane");
    AskToBuy(*run, "Fuselage", "Silver");
    // Nothing may be outstanding before Buy, so that the requests counted from here on are the
    // purchase's own.
    ASSERT_TRUE(run->Until([&] { return Quiet(*run); }));
    // Frame by frame, before the tasks resume: the first frame that finds
    // the purchase's read answered comes before its debit is asked for.
    bool done = false;
    run->engine().onInput = [&] {
      // The flag makes the event happen once, although the count of requests falls to zero again
      // later.
      if (!done && run->connection().OutstandingRequests() == 0) {
        done = true;
        c.meanwhile(p);
      }
    };
    run->Click("Buy");
    // The hook takes a count of zero for an answered read. If the read were not sent at once, the
    // event would strike before it and the test would prove nothing.
    ASSERT_GT(run->connection().OutstandingRequests(), 0u) << "the balance is read at once";
    // `done` is part of the condition so that the wait cannot end before the event has happened.
    // The longer limit leaves time for requests to a dead service to fail.
    ASSERT_TRUE(run->Until([&] { return done && Quiet(*run); }, 120));
    // The hook refers to locals of this loop, so it is removed before they go out of scope.
    run->engine().onInput = nullptr;

    if (!server_.Running()) {
      ASSERT_TRUE(server_.Restart());
    }
    // The record is read over a fresh connection, as the earlier ones may have been cut off when
    // the service was killed.
    auto check = Connect(server_);
    ASSERT_TRUE(check->Ask(Op::SignIn, {{"email", p.email}, {"password", "secret1"}}).ok());
    auto stored = [&](const std::string& key) {
      return check->Ask(Op::Get, {{"path", "users/" + p.uid + "/" + key}}).value()["value"];
    };
    EXPECT_EQ(stored(kCurrency + "/silver"), c.silverAfter);
    EXPECT_EQ(stored("partsPlanes/cornPlane/Fuselage"), c.bought);
    EXPECT_EQ(run->Shown("FuselageReady"), c.bought);
    EXPECT_EQ(Text(*run, "angarSilver"), c.silverShown);
    EXPECT_EQ(Text(*run, "menuSilver"), c.silverShown);
    EXPECT_FALSE(run->Shown("errorBoxCraft"));
  }
}

}  // namespace
}  // namespace skyduel::test

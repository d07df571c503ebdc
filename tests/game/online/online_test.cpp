// The online vocabulary's names, the search panel's countdown and the
// silver an online match pays, the pilot's look as a call argument.

#include <gtest/gtest.h>

#include <limits>

#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/ui/graphic.h"
#include "game/components.h"
#include "game/online/net_vocabulary.h"
#include "game/online/pilot_look_call.h"
#include "game/online/search_timer.h"
#include "game/online/silver_reward.h"
#include "tests/engine/support/engine_fixture.h"

namespace {

using enginetest::EngineFixture;

TEST(Nickname, CarriesAnEightDigitSuffixAndShowsOnlyTheStoredName) {
  // A fixed seed makes the suffixes the same on every run.
  engine::Random random(7);
  struct Case {
    std::string stored, shownPrefix;
  } cases[] = {{"Ace", "Ace"}, {"", "User"}, {"Два крыла", "Два крыла"}};
  for (const auto& c : cases) {
    std::string relay = game::net::RelayNickname(c.stored, random);
    EXPECT_EQ(game::net::ShownNickname(relay), c.shownPrefix);
    // The 1 skips the hyphen after the name: for "Ace" the suffix starts at index 4. Sizes and
    // indices are both in bytes, so the Cyrillic name is cut correctly too.
    std::string suffix = relay.substr(c.shownPrefix.size() + 1);
    EXPECT_GE(suffix.size(), 8u) << relay;
    EXPECT_EQ(suffix.find_first_not_of("0123456789"), std::string::npos) << relay;
  }
  // The shown name ends at the first hyphen, so a stored name with a hyphen in it loses the rest.
  EXPECT_EQ(game::net::ShownNickname("Red-Baron-00000001"), "Red");
}

TEST(RoomNames, RandomRoomsStayInRangeAndPrivateRoomsNameTheInviter) {
  engine::Random random(3);
  for (int i = 0; i < 2000; ++i) {
    std::string name = game::net::RandomRoomName(random);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    ASSERT_EQ(name.rfind("RoomName_", 0), 0u);
    // The prefix "RoomName_" is 9 characters long; what follows has to be the number.
    int n = std::stoi(name.substr(9));
    ASSERT_TRUE(n >= 0 && n <= 4999) << name;
  }
  EXPECT_EQ(game::net::PrivateRoomName("12345678"), "room_12345678");
  EXPECT_FALSE(game::net::PrivateRoomOptions().visible);
  EXPECT_TRUE(game::net::RandomRoomOptions().visible);
  EXPECT_EQ(game::net::RandomRoomOptions().maxPlayers, 2);
}

// The trigger shares the name "Timer" with the object that carries the Animator. Ring has an empty
// clip and leads back to Idle, so the scene needs no real animation.
constexpr const char* kTimerScene = R"({"objects": [
  {"name": "Timer", "components": [
    {"type": "SearchTimer", "textMin": "Min", "textSec": "Sec", "min": 1, "sec": 20, "anim": "Timer"},
    {"type": "Animator", "defaultState": "Idle",
     "states": [{"name": "Idle", "clip": {"length": 0, "tracks": []}},
                {"name": "Ring", "clip": {"length": 0, "tracks": []}, "next": "Idle"}],
     "transitions": [{"to": "Ring", "trigger": "Timer"}]}]},
  {"name": "Min", "components": [{"type": "Text", "text": "01:"}]},
  {"name": "Sec", "components": [{"type": "Text", "text": "20"}]}
]})";

// The clock starts at 1:20. After 19 seconds it shows 01:01; one second later the seconds reach 0
// and wrap to 59 of minute 0, so 21 seconds in 58 remain, not 59. Another 49 leave 9, and the next
// 10 overrun the end.
TEST(SearchTimer, OneMinuteTwentyRunsDownThenRingsEveryFrame) {
  EngineFixture f({kTimerScene});
  game::RegisterGameComponents(f.engine().registry());
  f.Start(0);
  auto text = [&](const char* name) {
    return f.engine().Find(name)->GetComponent<engine::Text>()->text;
  };
  auto* timer = f.engine().Find("Timer")->GetComponent<game::SearchTimer>();

  f.Frames(60 * 19, 1.0f / 60);
  EXPECT_EQ(text("Min"), "01:");
  EXPECT_EQ(text("Sec"), "01");
  f.Frames(60 * 2, 1.0f / 60);
  EXPECT_EQ(text("Min"), "00:");
  EXPECT_NEAR(timer->sec, 58, 0.1);
  EXPECT_EQ(text("Sec"), "58");
  f.Frames(60 * 49, 1.0f / 60);
  EXPECT_EQ(text("Sec"), "09") << "single digits keep their leading zero";
  f.Frames(60 * 10, 1.0f / 60);
  EXPECT_FALSE(timer->sec > 0);
  EXPECT_EQ(timer->min, 0);
  // The text is compared with itself a second later, so the test does not fix what a finished
  // countdown shows, just that it no longer changes.
  std::string settled = text("Sec");
  f.Frames(60, 1.0f / 60);
  EXPECT_EQ(text("Sec"), settled) << "once run out the countdown only rings";
}

TEST(SearchTimer, ANewCountdownStartsWithinItsRanges) {
  EngineFixture f({kTimerScene});
  game::RegisterGameComponents(f.engine().registry());
  f.Start(0);
  auto* timer = f.engine().Find("Timer")->GetComponent<game::SearchTimer>();
  // The draw is random, so it is repeated 200 times. The ranges allow from 0:20 to 1:59, and the
  // minute label has to match right after the call, before any frame runs.
  for (int i = 0; i < 200; ++i) {
    timer->setCountTimeer();
    ASSERT_TRUE(timer->min == 0 || timer->min == 1);
    ASSERT_TRUE(timer->sec >= 20 && timer->sec <= 59);
    ASSERT_EQ(f.engine().Find("Min")->GetComponent<engine::Text>()->text,
              timer->min == 0 ? "00:" : "01:");
  }
}

TEST(SilverReward, PaysForHitsAndTheResultNeverBelowFortyAndMoreForLongFights) {
  // The rows fit 600 for a loss or 1000 for a win, plus 2 for each own hit and minus 2 for each
  // hit taken: 7 and 3 in a won match give 1000 + 14 - 6 = 1008. The long-fight bonus of 50 comes
  // after the lift to 40, which is why 300 taken pays 90 at five minutes.
  struct Case {
    int own, other;
    bool won;
    int minutes;
    int silver;
    bool longFight;
  } cases[] = {
      {0, 0, false, 0, 600, false},    {10, 0, true, 2, 1020, false},
      {0, 250, false, 0, 100, false},  // 0 + 500 - 500 + 100
      {0, 300, false, 0, 40, false},   // 0 + 500 - 600 + 100 = 0, lifted to 40
      {0, 300, false, 5, 90, true},    // the same after five minutes
      {0, 260, false, 0, 80, false},   // 80 stays
      {0, 291, false, 0, 40, false},   // 18: at 19 or less it becomes 40
      {0, 290, false, 0, 20, false},   // 20 stays
      {7, 3, true, 4, 1008, false},    // 4 minutes 59 seconds: no bonus
      {7, 3, true, 5, 1058, true},     // 5 minutes 0 seconds: +50
      {200, 0, false, 12, 1050, true},
  };
  for (const auto& c : cases) {
    auto r = game::net::SilverFor(c.own, c.other, c.won, c.minutes);
    EXPECT_EQ(r.amount, c.silver) << c.own << " hits, " << c.other << " taken, won " << c.won
                                  << ", " << c.minutes << " min";
    EXPECT_EQ(r.longFight, c.longFight);
  }
}

// The number comes from the other side, so it is held to 0 to 3: -5 must not repair the plane, and
// 99 takes no more than 3. The int limits check that the clamping itself does not overflow.
TEST(RemoteCalls, ADamageOfAnySizeCostsNoneToAWholePlane) {
  struct Case {
    int sent, taken;
  } cases[] = {{std::numeric_limits<int>::min(), 0}, {-5, 0}, {0, 0}, {1, 1}, {3, 3}, {99, 3},
               {std::numeric_limits<int>::max(), 3}};
  for (const auto& c : cases) EXPECT_EQ(game::net::DamageFrom(c.sent), c.taken) << c.sent;
}

TEST(PilotLookCall, WhatOneSideWearsTheOtherSeesAndAnyNumberIsSomeLook) {
  using game::cloud::PilotLook;
  // The colours are whole 255ths with full alpha, so they can survive packing into an integer and
  // be compared for exact equality afterwards.
  struct Case {
    PilotLook look;
  } cases[] = {{{false, std::nullopt}},
               {{true, std::nullopt}},
               {{true, engine::Color{17 / 255.0f, 250 / 255.0f, 3 / 255.0f, 1}}},
               {{false, engine::Color{1, 0, 1, 1}}}};
  for (const auto& c : cases) {
    PilotLook back = game::net::UnpackPilotLook(game::net::PackPilotLook(c.look));
    EXPECT_EQ(back.showScarf, c.look.showScarf);
    // Fatal, because the colour is dereferenced below when the sent look has one.
    ASSERT_EQ(back.colour.has_value(), c.look.colour.has_value());
    if (c.look.colour) {
      EXPECT_EQ(*back.colour, *c.look.colour);
    }
  }
  // A peer may send any number: each gives a scarf setting and an opaque
  // colour within range, never a crash.
  for (int32_t packed : {-1, std::numeric_limits<int32_t>::min(), 0x7fffffff, 0x02000000}) {
    PilotLook look = game::net::UnpackPilotLook(packed);
    // A number that carries no colour is a valid look as well, with no channels to check.
    if (!look.colour) continue;
    for (float channel : {look.colour->r, look.colour->g, look.colour->b}) {
      EXPECT_GE(channel, 0.0f);
      EXPECT_LE(channel, 1.0f);
    }
    EXPECT_EQ(look.colour->a, 1.0f);
  }
  // Black has zero in its three channels, yet it has to come back as a chosen colour and not as
  // the absence of one.
  EXPECT_EQ(*game::net::UnpackPilotLook(0x02000000).colour, (engine::Color{0, 0, 0, 1}));
}

}  // namespace

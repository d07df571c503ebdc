// The bird patrol: one hit brings a bird down for one kill, a bird rests at
// its spot before it moves on, the last bird down brings the same flock back
// after a pause, a crash brings the plane back on the runway after half a
// second, the plane has no eject button, and the arena fades in and leaves
// for the menu behind a fade.

#include "game/birds/bird_patrol.h"
#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/device/device.h"
#include "engine/nav/path_agent.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/sprite_renderer.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui.h"
#include "game/birds/bird_game_master.h"
#include "game/birds/bird_plane.h"
#include "tests/game/birds/arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using birdstest::Arena;
using engine::Vec2;

// The name must match exactly, so spawned copies are counted with their "(Clone)" ending. Objects
// already marked destroyed can still be in the list and are left out.
int Count(Arena& a, const std::string& name) {
  int n = 0;
  for (auto& o : a.engine().activeScene().objects()) n += o->name() == name && !o->destroyed();
  return n;
}

// The count belongs to the current plane, so an arena has to be running when this is called.
int Kills() {
  return game::BirdPlane::Instance->CountKills;
}

TEST(BirdBullet, OneHitBringsABirdDownForOneKill) {
  struct Case {
    const char* what;
    int bullets;       // fired together, each from just below
    bool atTheGround;  // instead of at the bird
    int kills;
  } cases[] = {
      {"one bullet", 1, false, 1},
      {"two bullets in the same frame", 2, false, 1},
      {"a bullet into the beach", 1, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own arena, so kills and birds brought down in one case do not carry over
    // to the next.
    Arena a;
    a.RunUntil(1);
    engine::GameObject& bird = a.Object("Gull3");
    Vec2 at = c.atTheGround ? Vec2{2, -4.7f} : bird.transform().position().xy();
    // The bullets are all placed at one point before a frame runs, so in the second case both
    // reach the bird together. The later one must still burst, but it may not count a second kill:
    // two bursts, one kill.
    for (int i = 0; i < c.bullets; ++i)
      a.engine().activeScene().Instantiate("BirdPlayerBullet", {at.x, at.y - 0.3f, 0}, 0);
    a.Frames(3);
    EXPECT_EQ(Kills(), c.kills);
    EXPECT_EQ(a.Object("Gull3").activeSelf(), c.kills == 0) << "gone once hit";
    EXPECT_EQ(Count(a, "BirdHit(Clone)"), c.kills) << "feathers where it fell";
    EXPECT_EQ(Count(a, "BirdPlayerBullet(Clone)"), 0) << "every bullet burst";
    EXPECT_EQ(Count(a, "BulletBurst(Clone)"), c.bullets);
    for (const char* other : {"Gull0", "Gull1", "Gull2", "Gull4", "Gull5", "Gull6"})
      EXPECT_EQ(a.Get<game::BirdPatrol>(other).health, 1) << other;
    a.Frames(2 * 60);
    EXPECT_EQ(Count(a, "BirdHit(Clone)"), 0) << "the feathers settle and go";
  }
}

// The bird's rests are read from its wait time alone: it falls while the bird rests and jumps back
// up when the next spot is picked. Each frame is therefore compared with the values kept from the
// frame before.
TEST(BirdPatrol, RestsAtEachSpotForItsWaitThenFliesOnFacingTheWayItGoes) {
  Arena a;
  a.Frames(1);  // started: it has a spot and a wait
  auto& bird = a.Get<game::BirdPatrol>("Gull2");
  auto* sprite = bird.sprite.get();
  ASSERT_NE(sprite, nullptr);
  const float wait = bird.startWaitTime;
  int rests = 0, departures = 0;
  double restStart = -1;
  float lastWait = bird.waitTime, lastVx = bird.aiPath->desiredVelocity().x;
  int facedLeft = 0, facedRight = 0;
  bool leaving = false;
  Vec2 leftSpot;  // where it was when it picked another spot
  for (int frame = 0; frame < 60 * 60; ++frame) {
    a.Frames(1);
    Vec2 at = bird.transform().position().xy();
    Vec2 spot = bird.moveSpots[static_cast<size_t>(bird.randomSpot)]->position().xy();
    // The first drop is seen after the frame that caused it, so the rest began one frame earlier.
    // A drop first seen at 3.000 s means a rest from about 2.983 s.
    if (bird.waitTime < lastWait && restStart < 0) restStart = a.now() - a.frame();
    if (bird.waitTime < lastWait) {
      EXPECT_LT((spot - at).Length(), game::BirdPatrol::kNearSpot + 0.05f) << "it rests there";
    }
    if (bird.waitTime > lastWait) {
      // It picked the next spot, perhaps the same one, after resting its wait.
      ASSERT_GE(restStart, 0) << "picked without resting, t=" << a.now();
      // The wait runs down in whole frames, so the rest may last up to two frames, about 0.033 s,
      // longer than the wait but not shorter. The 1e-4 is for rounding.
      EXPECT_GE(a.now() - restStart, wait - 1e-4);
      EXPECT_LE(a.now() - restStart, wait + 2 * a.frame() + 1e-4);
      EXPECT_FLOAT_EQ(bird.waitTime, wait) << "a fresh wait for the next spot";
      ++rests;
      restStart = -1;
      // The next spot may be the same one or close by, so a departure is expected only when it is
      // more than one unit away. At this moment the spot is already the new one, while the bird is
      // still at the old.
      if ((spot - at).Length() > 1) {
        leaving = true;
        leftSpot = at;
      }
    }
    lastWait = bird.waitTime;
    // Picking a far spot is not enough: the departure counts once the bird has really moved more
    // than a unit from where it rested.
    if (leaving && (at - leftSpot).Length() > 1) {
      ++departures;
      leaving = false;
    }
    // It turned this frame to the way its agent wanted to go as the frame began.
    EXPECT_EQ(sprite->flipX, lastVx <= 0.01f) << "t=" << a.now();
    // Kept only after the check above, which needs the velocity from before this frame. A velocity
    // of 0.01 or less, standing still included, faces the bird left.
    lastVx = bird.aiPath->desiredVelocity().x;
    (sprite->flipX ? facedLeft : facedRight)++;
  }
  // The checks on a rest run only when one ends, so a bird that never rested would pass them all.
  // These counts over 3600 frames, one minute, rule that out.
  EXPECT_GE(rests, 5);
  EXPECT_GE(departures, 2) << "it does move on";
  EXPECT_GT(facedLeft, 0);
  EXPECT_GT(facedRight, 0);
}

TEST(BirdGameMaster, TheLastBirdDownIsAnnouncedAndTheFlockFliesAgainAfterAPause) {
  Arena a;
  const std::vector<std::string> gulls = {"Gull0", "Gull1", "Gull2", "Gull3",
                                          "Gull4", "Gull5", "Gull6"};
  std::vector<Vec2> home;  // where the scene puts them
  // No frame has run yet, so these are the scene's own positions, which the returning flock is
  // compared with.
  for (const auto& g : gulls) home.push_back(a.Object(g).transform().position().xy());
  a.RunUntil(1);
  auto& gm = *game::BirdGameMaster::Instance;
  auto& message = a.Get<engine::CanvasGroup>("FlockDown");
  // Six of the seven are brought down directly and Gull6 is left. The run to 3 s that follows
  // gives a message shown too early the time to appear.
  for (size_t i = 0; i + 1 < gulls.size(); ++i) a.Get<game::BirdPatrol>(gulls[i]).TakeDamage(1);
  a.RunUntil(3);
  EXPECT_EQ(message.alpha, 0) << "one bird still flies";
  EXPECT_TRUE(a.Object("Gull6").activeSelf());

  // The last one: a bullet, as in play.
  Vec2 at = a.Object("Gull6").transform().position().xy();
  a.engine().activeScene().Instantiate("BirdPlayerBullet", {at.x, at.y - 0.3f, 0}, 0);
  while (a.Object("Gull6").activeSelf() && a.now() < 4) a.Frames(1);
  ASSERT_FALSE(a.Object("Gull6").activeSelf());
  const double down = a.now();
  float brightest = 0;
  auto anyBack = [&] {
    for (const auto& g : gulls)
      if (a.Object(g).activeSelf()) return true;
    return false;
  };
  // The extra second is a limit: if the flock never comes back, the loop still ends and the checks
  // below fail instead of the test hanging.
  while (!anyBack() && a.now() < down + gm.flockPause + 1) {
    a.Frames(1);
    // The message fades, so its alpha at one moment says little. The highest value over the whole
    // pause shows whether it was ever fully visible.
    brightest = std::max(brightest, message.alpha);
  }
  EXPECT_FLOAT_EQ(brightest, 1) << "the empty sky is announced";
  EXPECT_NEAR(a.now() - down, gm.flockPause, 2.5 * a.frame());
  // Flocks are counted from 1, so the first return makes this 2.
  EXPECT_EQ(gm.flock, 2);
  for (size_t i = 0; i < gulls.size(); ++i) {
    SCOPED_TRACE(gulls[i]);
    auto& bird = a.Get<game::BirdPatrol>(gulls[i]);
    EXPECT_TRUE(bird.gameObject().activeSelf());
    EXPECT_EQ(bird.health, 1);
    EXPECT_LT((bird.transform().position().xy() - home[i]).Length(), 1e-3f) << "where it began";
    EXPECT_FLOAT_EQ(bird.waitTime, bird.startWaitTime);
    // The sign is checked first, because a negative index cast to size_t would turn into a huge
    // number.
    ASSERT_GE(bird.randomSpot, 0);
    ASSERT_LT(static_cast<size_t>(bird.randomSpot), bird.moveSpots.size()) << "one of its spots";
    EXPECT_LT(bird.aiPath->velocity().Length(), 1e-6f) << "from a standstill";
  }
  a.Frames(60);
  EXPECT_GT((a.Object("Gull2").transform().position().xy() - home[2]).Length(), 0.1f)
      << "off on its patrol again";
  EXPECT_EQ(message.alpha, 0);

  // Fair game again: one more hit, one more kill.
  int before = Kills();
  at = a.Object("Gull3").transform().position().xy();
  a.engine().activeScene().Instantiate("BirdPlayerBullet", {at.x, at.y - 0.3f, 0}, 0);
  a.Frames(3);
  EXPECT_EQ(Kills(), before + 1);
  EXPECT_FALSE(a.Object("Gull3").activeSelf());
}

TEST(BirdPlane, ACrashBringsItBackOnTheRunwayHalfASecondLater) {
  Arena a;
  a.RunUntil(1);
  auto& plane = a.Get<game::BirdPlane>("Plane_allSkin");
  auto& gm = *game::BirdGameMaster::Instance;
  a.Airborne(3, -2);
  // The helper leaves the plane level, so the nose is turned down afterwards to make it fly into
  // the ground.
  plane.rb->SetRotation(-60);
  double end = a.now() + 5;
  while (!plane.flight.DisableInput && a.now() < end) a.Frames(1);
  ASSERT_TRUE(plane.flight.DisableInput) << "crashed";
  double crashed = a.now();
  EXPECT_TRUE(gm.respawn.RunSpawnTimer);
  // The frame of the crash may already have taken its step off the timer: 0.5 - 1.5 / 60 leaves
  // 0.475 s as the lower bound.
  EXPECT_GT(gm.respawn.TimerAmount, 0.5f - 1.5f * a.frame()) << "0.5 s, less this frame";
  EXPECT_FALSE(plane.sp->enabled()) << "it blew up";
  while (plane.flight.DisableInput && a.now() < crashed + 2) {
    a.Frames(1);
    // The frame that gives the controls back ends the wait, so the position check below covers
    // only the frames before it.
    if (!plane.flight.DisableInput) break;
    EXPECT_NEAR(plane.transform().position().x, -6.5f, 1e-3f) << "waiting on the runway";
  }
  // The wait is measured in whole frames, so anything from 0.475 to 0.525 s will do.
  EXPECT_NEAR(a.now() - crashed, 0.5, 1.5 * a.frame());
  EXPECT_FALSE(gm.respawn.RunSpawnTimer);
  EXPECT_TRUE(plane.godMod) << "briefly invulnerable";
  EXPECT_TRUE(plane.sp->enabled());
  EXPECT_EQ(plane.playerHp, 3);
  EXPECT_NEAR(plane.transform().position().y, -4.67f, 1e-3f);
  EXPECT_TRUE(plane.trigerAdd) << "the down button waits for the take-off again";
  // An alpha of 0.4 is the dimmed button; after a take-off it is 1.
  EXPECT_NEAR(a.Get<engine::Image>("IconPlane_downButton").color.a, 0.4f, 1e-4f);
}

TEST(BirdPlane, TakingOffEnablesTheDownButtonAndThereIsNoEjecting) {
  Arena a;
  a.RunUntil(1);
  auto& plane = a.Get<game::BirdPlane>("Plane_allSkin");
  // The helper runs a frame at height 0 before it lifts the plane to its place, and the take-off
  // is noticed there.
  a.Airborne(0, 0);
  EXPECT_FALSE(plane.trigerAdd);
  EXPECT_FLOAT_EQ(a.Get<engine::Image>("IconPlane_downButton").color.a, 1);
  EXPECT_FALSE(a.Get<engine::Button>("CatapultButton").enabled()) << "not on the panel";
  // The eject key and a direct call change nothing.
  a.engine().input().KeyDown("E");
  // The key stays down over full frames, so the game has a chance to read it before it is
  // released.
  a.Frames(2);
  a.engine().input().KeyUp("E");
  // The call goes past the disabled button, so the handler itself has to refuse.
  plane.OnCatapultButtonClick();
  a.Frames(2);
  EXPECT_FALSE(plane.catapult);
  EXPECT_EQ(Count(a, "All_skins(Clone)"), 0);
  EXPECT_TRUE(plane.personGFX->activeSelf()) << "the pilot stays aboard";
  EXPECT_FALSE(plane.flight.DisableInput);
}

TEST(BirdGameMaster, FadesInKeepsTheScreenAwakeAndLeavesForTheMenuBehindAFade) {
  Arena a;
  a.Frames(1);
  auto* fader = a.Object("Fader").GetComponent<engine::Animator>();
  // The states are named after the cover over the screen: it fades out when the arena opens and
  // fades in when the player leaves.
  EXPECT_EQ(fader->currentState(), "FadeOut");
  EXPECT_TRUE(a.engine().device().screenNeverSleeps());
  a.RunUntil(2);
  EXPECT_TRUE(a.engine().ui().Click("LoadMenu")) << "the menu button on the screen";
  a.Frames(1);
  EXPECT_EQ(fader->currentState(), "FadeInFull");
  double asked = a.now();
  while (a.engine().scenes().activeIndex() == 5 && a.now() < asked + 2) a.Frames(1);
  // Index 5 is the patrol and 1 the menu. The loop above gives up after two seconds, so a scene
  // that never changes fails here.
  EXPECT_EQ(a.engine().scenes().activeIndex(), 1);
  EXPECT_NEAR(a.now() - asked, 0.5, 2.5 * a.frame());
}

}  // namespace

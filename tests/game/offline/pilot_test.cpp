// The ejected pilot: which falls kill, the canopy once per ejection, jumps,
// the tilt held on the quaternion, the way back to the runway, shots, the
// ghost and the shadow.

#include "engine/core/game_object.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/sprite_renderer.h"
#include "game/offline/game_master.h"
#include "game/offline/offline_parachute.h"
#include "game/offline/offline_person.h"
#include "game/offline/offline_player.h"
#include "tests/game/offline/battle.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using offlinetest::Battle;

// Over the ground past the runway's end: a pilot landing here is not back.
constexpr float kBesideTheRunway = 6.5f;

// Looked up afresh on each call, because the instance comes with an ejection and is null again
// once the pilot has died or returned. A pointer kept across frames could outlive its pilot.
game::OfflinePerson* Pilot() {
  return game::OfflinePerson::Instance.get();
}

// Ejects from (x, y) and returns once the pilot has started.
void Eject(Battle& b, float x, float y) {
  b.SkipCountdown();
  b.Unopposed();
  b.Airborne(x, y);
  b.Press("CatapultButton");
  b.Frames(2);
  // ASSERT macros return from the enclosing function, so this helper has to return void.
  ASSERT_NE(Pilot(), nullptr);
}

// Runs until the pilot is gone or has stood still on the ground for a while.
void Settle(Battle& b, double limit = 12) {
  // The limit counts from the call, on the battle's clock. Reaching it fails nothing here, so
  // callers check what became of the pilot.
  double end = b.now() + limit;
  int still = 0;
  while (b.now() < end && Pilot() && still < 72) {
    b.Frames(1);
    // The 72 grounded frames have to be consecutive: a bounce or a hop starts the count again. The
    // pilot is looked up once more because the frame just run may have removed it.
    still = Pilot() && Pilot()->motion.onGround ? still + 1 : 0;
  }
}

TEST(Pilot, FallsKillFromAboveTheSafeHeightUnlessTheCanopyHolds) {
  struct Case {
    const char* name;
    float ejectY;
    bool open;
    float shootBelow;  // the canopy is shot away once the pilot is below this; NAN: never
    bool dies;
  } cases[] = {
      {"free fall from high", -1.0f, false, NAN, true},
      {"free fall from low", -4.2f, false, NAN, false},
      {"under the canopy", -1.0f, true, NAN, false},
      {"canopy shot away high", -1.0f, true, -1.0f, true},
      {"canopy shot away low", -2.5f, true, -4.0f, false},
  };
  // A new battle for each case starts the scores at zero, so the expected count is exactly one or
  // none.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Battle b;
    Eject(b, kBesideTheRunway, c.ejectY);
    if (c.open) {
      b.Press("ParachuteButton");
      b.Frames(2);
      EXPECT_TRUE(Pilot()->motion.openParachute);
      EXPECT_TRUE(Pilot()->motion.parachutes->activeSelf());
      EXPECT_FLOAT_EQ(b.Object("ParachuteButton").transform().localScale().x, 0)
          << "the button goes";
    }
    // Any ordered comparison with NAN is false, so without this check the loop below would end at
    // once and the canopy would be shot in the cases that never ask for it.
    if (!std::isnan(c.shootBelow)) {
      // Shot below -1.0 after ejecting at -1.0, the pilot falls nearly the whole way without a
      // canopy and dies. Shot below -4.0 after ejecting at -2.5, too little height is left to
      // kill.
      while (Pilot() && Pilot()->transform().position().y >= c.shootBelow && b.now() < 20)
        b.Frames(1);
      ASSERT_NE(Pilot(), nullptr);
      Pilot()->motion.parachutes->GetComponent<game::OfflineParachute>()->ShotInParachute();
      // Both change inside the call itself, as no frame has run since the shot.
      EXPECT_FALSE(Pilot()->motion.openParachute);
      EXPECT_FALSE(Pilot()->motion.parachutes->activeSelf());
    }
    Settle(b);
    auto* gm = game::GameMaster::Instance.get();
    // A fatal fall gives the right side its point and is counted once under PilotCrashed; a
    // survivor changes neither.
    EXPECT_EQ(gm->rightScore, c.dies ? 1 : 0);
    EXPECT_EQ(gm->points(game::PointEvent::PilotCrashed), c.dies ? 1 : 0);
    EXPECT_EQ(Pilot() == nullptr, c.dies);
    if (c.dies) {
      EXPECT_NE(b.engine().Find("Ghost(Clone)"), nullptr);
      EXPECT_FALSE(b.Get<game::OfflinePlayer>("Plane_allSkin").catapult);
    }
  }
}

TEST(Pilot, ALandedPilotWalksOverTheGroundTiltsAndStraightensUp) {
  Battle b;
  Eject(b, kBesideTheRunway, -1);
  b.Press("ParachuteButton");
  Settle(b);
  ASSERT_NE(Pilot(), nullptr);
  EXPECT_TRUE(Pilot()->motion.openParachute) << "stays set after a normal landing";
  EXPECT_FALSE(Pilot()->motion.parachutes->activeSelf()) << "the canopy closed on landing";
  const float landedX = Pilot()->transform().position().x;
  b.Press("RightButton");
  double maxZ = 0;
  for (int i = 0; i < 144; ++i) {
    b.Frames(1);
    // Keeping the peak of the 144 frames lets the upper bound below catch an overshoot that the
    // last frame alone would hide.
    maxZ = std::max<double>(maxZ, Pilot()->transform().quaternionZ());
  }
  // For a turn about z the quaternion's z is the sine of half the angle: 0.24 is about 27.8
  // degrees and 0.255 about 29.5.
  EXPECT_GT(maxZ, 0.24);
  EXPECT_LT(maxZ, 0.255) << "held at about 28 to 29 degrees";
  EXPECT_GT(Pilot()->transform().position().x, landedX + 1) << "ran right";
  b.Release("RightButton");
  b.Frames(144);
  EXPECT_LT(std::abs(Pilot()->transform().quaternionZ()), 0.01) << "straightened up";
  EXPECT_EQ(game::GameMaster::Instance->rightScore, 0);
}

TEST(Pilot, TheCanopyOnTheGroundOnlyKicksAndJumpsWorkOnlyOnTheGround) {
  Battle b;
  Eject(b, kBesideTheRunway, -4.2f);
  b.Press("JumpButton");
  b.Frames(1);
  EXPECT_FALSE(b.Object("ClickJumpButton").activeSelf()) << "no jump in the air";
  b.Release("JumpButton");
  Settle(b);
  ASSERT_NE(Pilot(), nullptr);
  b.Press("JumpButton");
  b.Frames(2);
  EXPECT_TRUE(b.Object("ClickJumpButton").activeSelf());
  EXPECT_GT(Pilot()->rb->velocity().y, 0.5f);
  b.Release("JumpButton");
  // The jump has to come down first, or the canopy would be tried in the air and open.
  Settle(b);
  b.Press("ParachuteButton");
  b.Frames(2);
  EXPECT_FALSE(Pilot()->motion.parachutes->activeSelf()) << "no canopy on the ground";
  EXPECT_FALSE(Pilot()->motion.openParachute);
  EXPECT_FALSE(Pilot()->motion.flag_addForceParachute) << "the one kick is spent";
  EXPECT_FALSE(game::OfflinePerson::flight.Get(b.engine().activeScene())) << "landed at once";
  EXPECT_FLOAT_EQ(b.Object("ParachuteButton").transform().localScale().x, 0);
}

TEST(Pilot, TheRunwayZoneBringsThePilotBackWithoutAPoint) {
  Battle b;
  // This x lies over the runway, unlike kBesideTheRunway, so the descent ends in the zone that
  // takes the pilot back.
  Eject(b, -5.2f, -3.0f);
  b.Press("ParachuteButton");
  auto& plane = b.Get<game::OfflinePlayer>("Plane_allSkin");
  double end = b.now() + 15;
  while (Pilot() && b.now() < end) b.Frames(1);
  EXPECT_EQ(Pilot(), nullptr) << "back in the plane";
  EXPECT_FALSE(plane.catapult);
  // The pilot is gone after a death as well; the unchanged score is what tells a return from one.
  EXPECT_EQ(game::GameMaster::Instance->rightScore, 0);
  b.Frames(80);
  EXPECT_FALSE(plane.flight.DisableInput);
  EXPECT_TRUE(plane.personGFX->activeSelf()) << "with the pilot in the cabin";
  EXPECT_TRUE(plane.sp->enabled());
}

TEST(Pilot, AShotPilotDiesOnceLeavesARisingFadingGhostAndTheShadowGoes) {
  Battle b;
  Eject(b, kBesideTheRunway, -1);
  ASSERT_NE(b.engine().Find("Shadow(Clone)"), nullptr);
  // The pilot is near -1 here while the shadow is already at ground height, so its y does not
  // follow the pilot's.
  EXPECT_NEAR(b.engine().Find("Shadow(Clone)")->transform().position().y, -4.877f, 1e-4f);
  // Two bullets in one frame: the pilot goes at the end of it, the point is scored once.
  Pilot()->ReduceHealth(1);
  Pilot()->ReduceHealth(1);
  auto* gm = game::GameMaster::Instance.get();
  EXPECT_EQ(gm->rightScore, 1);
  EXPECT_EQ(gm->series, 0);
  b.Frames(2);
  EXPECT_EQ(Pilot(), nullptr);
  EXPECT_EQ(b.engine().Find("Shadow(Clone)"), nullptr);
  engine::GameObject* ghost = b.engine().Find("Ghost(Clone)");
  ASSERT_NE(ghost, nullptr);
  float y0 = ghost->transform().position().y;
  // Two seconds at 0.5 per second make the 1.0 expected below, and by then the ghost has faded to
  // an alpha of about 0.02.
  b.RunUntil(b.now() + 2);
  EXPECT_NEAR(ghost->transform().position().y - y0, 1.0f, 0.05f) << "rises at 0.5 per second";
  EXPECT_NEAR(ghost->GetComponent<engine::SpriteRenderer>()->color.a, 0.02f, 1e-3f);
  b.RunUntil(b.now() + 0.6);
  // 2 and 0.6 seconds take the ghost past its 2.5. It is searched by name again, since the pointer
  // from above is dead once the object is destroyed.
  EXPECT_EQ(b.engine().Find("Ghost(Clone)"), nullptr) << "gone after 2.5 s";
  EXPECT_FALSE(b.Get<game::OfflinePlayer>("Plane_allSkin").flight.DisableInput)
      << "the plane respawned";
}

}  // namespace

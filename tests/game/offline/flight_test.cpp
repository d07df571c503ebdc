// The player's plane: speed charge and decay, turn rates on the runway and
// in the air, take-off, wrap-around, the ceiling, health, crashes, eject and
// the fire-button side.

#include "engine/core/game_object.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/sprite_renderer.h"
#include "engine/ui/graphic.h"
#include "game/battle/arena.h"
#include "game/battle/flight_model.h"
#include "game/offline/game_master.h"
#include "game/offline/offline_player.h"
#include "tests/game/offline/battle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using offlinetest::Battle;
// The model tests pass this step in by hand and need no engine or scene.
constexpr float kFrame = 1.0f / 144;

TEST(FlightModel, TheAcceleratorChargesToTheLimitAndReleasedItDecaysToJustBelowOne) {
  // Charging gains 3 per second, so 6.5 is reached after about 2.17 s, or 312 steps. The loop runs
  // for 432, which leaves time to see that the speed stays at the limit.
  game::FlightModel m;
  m.AccelButton = true;
  float reached = -1;
  for (int i = 1; i <= 3 * 144; ++i) {
    m.ChargeSpeed(kFrame);
    if (reached < 0 && m.speed >= 6.5f) reached = i * kFrame;
    // The speed may pass the limit by one step's gain, 3 / 144 = 0.021, because the last step is
    // added whole.
    ASSERT_LE(m.speed, 6.5f + 3 * kFrame + 1e-4f) << "charging stops above the limit";
  }
  EXPECT_NEAR(reached, 6.5 / 3, 2 * kFrame);
  m.AccelButton = false;
  float before = m.speed;
  for (int i = 0; i < 144; ++i) m.ChargeSpeed(kFrame);
  EXPECT_NEAR(before - m.speed, 1.2f, 0.01f) << "1.2 per second";
  // One second of decay leaves about 5.3. Falling from there to 1 takes roughly 3.6 s, so ten
  // seconds are enough to come to rest.
  for (int i = 0; i < 10 * 144; ++i) m.ChargeSpeed(kFrame);
  EXPECT_LT(m.speed, 1);
  // The last step down can start at just about 1 and takes off 1.2 / 144 = 0.0083, so the speed
  // rests between roughly 0.9917 and 1.
  EXPECT_GT(m.speed, 1 - 1.2f * kFrame - 1e-4f) << "it stops just below 1";
}

TEST(FlightModel, TurnRateOnTheGroundFollowsSpeedAndInTheAirIsKeptBetweenLimits) {
  // Being airborne depends on height or on the flag: -3.9 counts without the flag, and -4.6 counts
  // once the flag is set. In the air 1.0 / 0.6 = 1.67 becomes 2.01, 3.0 / 0.6 = 5 becomes 4.99,
  // and 2.4 / 0.6 = 4 stays as it is.
  struct Case {
    float speed, y;
    bool wasAirborne;
    float rate;
  } cases[] = {
      {3.2f, -4.6f, false, 2.0f},  {0.8f, -4.6f, false, 0.5f},  // ground roll: speed / 1.6
      {1.0f, -3.9f, false, 2.01f}, {3.0f, 0, true, 4.99f},      // airborne: speed / 0.6 kept inside
      {2.4f, 0, true, 4.0f},       {1.2f, -4.6f, true, 2.01f},  // 1.2 / 0.6 = 2 is replaced too
  };
  for (const Case& c : cases) {
    game::FlightModel m;
    m.speed = c.speed;
    m.fastRotation = c.wasAirborne;
    m.UpdateTurnRate(c.y);
    EXPECT_NEAR(m.rotationControl, c.rate, 1e-4f) << c.speed << " at " << c.y;
  }
}

// One sortie through input: roll, take off, climb, wrap around, hit the ceiling.
TEST(Plane, ASortieThroughTheControls) {
  // The input starts at 3.2 s, after the countdown. The accelerator stays down for 2.4 s, longer
  // than the 2.17 s that a full charge takes from standstill.
  Battle b(
      "3.2 press AccelButton\n3.6 press UpButton\n4.2 release UpButton\n5.6 release AccelButton\n",
      "OfflinePlayer.speed,OfflinePlayer.rotationControl,OfflinePlayer.trigerAdd,OfflinePlayer."
      "acceleration,"
      "OfflinePlayer.DisableInput,"
      "Plane_allSkin/Rigidbody2D.position,IconPlane_downButton/Image.color");
  auto frames = b.RunUntil(12);
  bool tookOff = false, wrapped = false, ceiling = false;
  // The plane's place on the runway, so the first frame can't look like a wrap.
  float lastX = -6.5f;
  double touched = -1;
  for (auto& f : frames) {
    if (f["OfflinePlayer.DisableInput"].get<bool>()) break;  // the sortie ends in the ground
    float x = f["Plane_allSkin/Rigidbody2D.position"][0],
          y = f["Plane_allSkin/Rigidbody2D.position"][1];
    float speed = f["OfflinePlayer.speed"], rate = f["OfflinePlayer.rotationControl"];
    // trigerAdd holds until take-off, and its first false frame marks the moment. The local flag
    // makes the checks inside run once.
    if (!f["OfflinePlayer.trigerAdd"].get<bool>() && !tookOff) {
      tookOff = true;
      EXPECT_GE(y, -3.9f - 0.05f);
      EXPECT_FLOAT_EQ(f["IconPlane_downButton/Image.color"][3].get<float>(), 1)
          << "the down icon lights up";
    }
    if (!tookOff) {
      EXPECT_NEAR(rate, speed / 1.6f, 1e-4f) << "ground roll at t=" << f["t"];
      EXPECT_NEAR(f["IconPlane_downButton/Image.color"][3].get<float>(), 0.4f, 1e-4f);
    } else {
      EXPECT_GE(rate, 2.01f - 1e-4f);
      EXPECT_LE(rate, 4.99f + 1e-4f);
    }
    // Going from beyond 9 to below -9 within a frame can only be the wrap. The tolerance of 0.2
    // covers the flight during that frame, which at speed 6.5 is 6.5 / 144 = 0.045.
    if (lastX > 9 && x < -9) {
      wrapped = true;
      EXPECT_NEAR(lastX - x, 19, 0.2f) << "planes wrap by 19";
    }
    lastX = x;
    // The rule runs at the next fixed step after the plane reached 4.7.
    if (touched < 0 && y >= 4.7f) touched = f["t"];
    // Waits 0.03 s after the first touch so that the fixed step has run, then checks each later
    // frame of the sortie, not just one.
    if (touched >= 0 && f["t"].get<double>() > touched + 0.03) {
      ceiling = true;
      EXPECT_FLOAT_EQ(speed, 0.5f) << "after the ceiling, until the accelerator is pressed again";
      EXPECT_FLOAT_EQ(f["OfflinePlayer.acceleration"].get<float>(), 1);
    }
  }
  EXPECT_TRUE(tookOff);
  EXPECT_TRUE(wrapped);
  EXPECT_TRUE(ceiling);
}

TEST(Plane, AHeldAcceleratorReachesFullSpeedOnTheRunwayWithRoomToPullUp) {
  Battle b;
  b.SkipCountdown();
  b.Unopposed();
  auto& plane = b.Get<game::OfflinePlayer>("Plane_allSkin");
  b.Press("AccelButton");
  while (plane.flight.speed < plane.flight.maxAccel && b.now() < 10) b.Frames(1);
  ASSERT_FALSE(plane.flight.DisableInput) << "still rolling at full speed";
  // Where the runway ends the ground begins, and touching it is a crash.
  auto& ground = b.Object("RespawnRight");
  float runwayEnd =
      ground.transform().position().x - ground.GetComponent<engine::BoxCollider2D>()->size.x / 2;
  float nose = plane.transform().position().x +
               plane.gameObject().GetComponent<engine::CapsuleCollider2D>()->size.x / 2;
  // The room is the gap between the plane's front edge and the left edge of the ground collider.
  // With a limit of 6.5 it must be more than 3.25 units.
  EXPECT_GT(runwayEnd - nose, 0.5f * plane.flight.maxAccel)
      << "half a second at full speed left to pull up";
  // The accelerator is still held here. The up button is pressed for 0.3 s, and one more second
  // shows that the plane stays up and has cost no point.
  b.Press("UpButton");
  b.RunUntil(b.now() + 0.3);
  b.Release("UpButton");
  b.RunUntil(b.now() + 1);
  EXPECT_FALSE(plane.flight.DisableInput);
  EXPECT_GT(plane.transform().position().y, game::kTakeOffHeight) << "took off";
  EXPECT_EQ(game::GameMaster::Instance->rightScore, 0);
}

TEST(Plane, HitsShowSmokeThenFireThenExplodeForAPointButNotWhileInvulnerable) {
  Battle b;
  b.SkipCountdown();
  auto& plane = b.Get<game::OfflinePlayer>("Plane_allSkin");
  auto* gm = game::GameMaster::Instance.get();
  ASSERT_TRUE(plane.godMod) << "just respawned";
  plane.ReduceHealth(1);
  EXPECT_EQ(plane.playerHp, 3) << "invulnerable for 2.3 s";
  // The plane becomes invulnerable when the countdown ends at about 3 s. Another 2.3 s leads to
  // 5.3, and the wait until 5.4 leaves a small margin.
  b.RunUntil(3.05 + 2.35);
  EXPECT_FALSE(plane.godMod);
  struct Step {
    int hp;
    bool smoke, fire;
  } steps[] = {{2, true, false}, {1, true, true}};
  // Damage shows in stages: smoke from 2 health on, with fire added at 1. Both are switched inside
  // ReduceHealth, so no frame has to run between a hit and its checks.
  for (const Step& s : steps) {
    plane.ReduceHealth(1);
    EXPECT_EQ(plane.playerHp, s.hp);
    EXPECT_EQ(plane.SmokeFx->activeSelf(), s.smoke);
    EXPECT_EQ(plane.FireFx->activeSelf(), s.fire);
  }
  // The third hit takes the last health. The point, the kill and the hidden sprite must be there
  // as soon as the call returns.
  plane.ReduceHealth(1);
  EXPECT_TRUE(plane.flight.DisableInput);
  EXPECT_EQ(gm->rightScore, 1);
  EXPECT_EQ(plane.enemyCountKills, 1);
  EXPECT_FALSE(plane.SmokeFx->activeSelf());
  EXPECT_FALSE(plane.sp->enabled()) << "the plane is gone";
  b.Frames(2);
  EXPECT_NE(b.engine().Find("Explosion(Clone)"), nullptr);
  EXPECT_FALSE(plane.personGFX->activeInHierarchy()) << "no pilot sits in a plane that is gone";
  EXPECT_FALSE(plane.propeller->activeInHierarchy()) << "nor does its propeller spin";
  // The camera test still expects the wreck in view 0.45 s after the last hit, so the two waits
  // bracket the return to the runway.
  b.RunUntil(b.now() + 0.55);
  EXPECT_FALSE(plane.flight.DisableInput) << "the respawn timer brought it back";
  EXPECT_TRUE(plane.personGFX->activeInHierarchy());
  EXPECT_TRUE(plane.propeller->activeInHierarchy());
  EXPECT_EQ(plane.playerHp, 3);
  EXPECT_NEAR(plane.transform().position().x, -6.5f, 1e-3f);
}

TEST(Plane, TheCameraStaysOnTheWreckThenGlidesBackToTheRunway) {
  Battle b;
  b.SkipCountdown();
  b.Unopposed();
  b.Airborne(4, 1);
  b.RunUntil(b.now() + 2.5);  // past the respawn's invulnerability, camera caught up
  auto& plane = b.Get<game::OfflinePlayer>("Plane_allSkin");
  auto& camera = b.Object("Camera").transform();
  // Three hits of 1 use up the 3 health. They count only because the wait above has outlasted the
  // invulnerability.
  for (int i = 0; i < 3; ++i) plane.ReduceHealth(1);
  ASSERT_TRUE(plane.flight.DisableInput);
  // A copy of the camera's own position, not the plane's, so it shows that the camera stands still
  // rather than where it points.
  const engine::Vec3 wreck = camera.position();
  b.RunUntil(b.now() + 0.45);
  EXPECT_NEAR(camera.position().x, wreck.x, 1e-4f) << "the wreck stays in view";
  EXPECT_NEAR(camera.position().y, wreck.y, 1e-4f);
  float largestStep = 0;
  engine::Vec3 last = camera.position();
  for (int i = 0; i < 3 * 144; ++i) {
    b.Frames(1);
    engine::Vec3 now = camera.position();
    // Keeps the longest move made in one frame. A cut would put the whole way back into a single
    // step, while a glide spreads it over many.
    largestStep = std::max(largestStep, std::hypot(now.x - last.x, now.y - last.y));
    last = now;
  }
  EXPECT_LT(largestStep, 0.2f) << "a glide, not a cut";
  EXPECT_NEAR(camera.position().x, plane.transform().position().x, 0.5f) << "back at the runway";
}

TEST(Plane, CrashingGivesThePointOnlyWithThePilotAboard) {
  // Flies the same crash twice, with the pilot aboard and after ejecting. Each round builds its
  // own battle, so scores and counters start afresh.
  for (bool ejected : {false, true}) {
    Battle b;
    b.SkipCountdown();
    b.Unopposed();
    auto& plane = b.Get<game::OfflinePlayer>("Plane_allSkin");
    b.Airborne(3, -2);
    if (ejected) {
      b.Press("CatapultButton");
      b.Press("CatapultButton");  // a second press makes no second pilot
      b.Frames(2);
      b.Press("ParachuteButton");  // the pilot floats down and lives
    }
    // Turns the plane so that it flies into the ground. The 5 s limit ends the loop if it never
    // gets there, and the next check then fails.
    plane.rb->SetRotation(-60);
    double end = b.now() + 5;
    while (!plane.flight.DisableInput && b.now() < end) b.Frames(1);
    auto* gm = game::GameMaster::Instance.get();
    EXPECT_TRUE(plane.flight.DisableInput) << "crashed, ejected=" << ejected;
    // With the pilot aboard the crash gives the enemy a point. After ejecting it gives none, since
    // the pilot is alive under the parachute.
    EXPECT_EQ(gm->rightScore, ejected ? 0 : 1);
    EXPECT_EQ(plane.enemyCountKills, 0) << "a crash is not a kill";
    if (ejected) {
      int pilots = 0;
      // The comparison adds 1 for each pilot object in the scene, so a second one from the
      // repeated press would make it 2.
      for (auto& o : b.engine().activeScene().objects()) pilots += o->name() == "All_skins(Clone)";
      EXPECT_EQ(pilots, 1);
    }
  }
}

TEST(Plane, TheFireButtonSettingShowsOneSideTheOtherOrBoth) {
  struct Case {
    const char* setting;
    bool left, right;
  } cases[] = {{"left", true, false},
               {"right", false, true},
               {"both", true, true},
               {"", false, true},
               {"up", false, true}};
  // A battle without the setting records how the scene itself places the two buttons. The empty
  // and the unknown value are compared with this, so a change of the layout does not break them.
  Battle placed;
  bool placedLeft = placed.Object("leftFireButton").activeSelf(),
       placedRight = placed.Object("rightFireButton").activeSelf();
  for (const Case& c : cases) {
    // The setting is stored before the scene starts, so each value needs a new battle.
    Battle b("", "", c.setting);
    b.Frames(1);
    bool asPlaced = std::string(c.setting).empty() || std::string(c.setting) == "up";
    EXPECT_EQ(b.Object("leftFireButton").activeSelf(), asPlaced ? placedLeft : c.left) << c.setting;
    EXPECT_EQ(b.Object("rightFireButton").activeSelf(), asPlaced ? placedRight : c.right)
        << c.setting;
  }
}

}  // namespace

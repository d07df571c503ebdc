// The match controller, the enemy and the bullets: every scoring event, the
// series banners, the end of the match and its result screen, the fps label,
// the enemy's waypoints and invulnerability, and what bullets hit.

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input.h"
#include "engine/ui/ui.h"
#include "game/offline/bullet.h"
#include "game/offline/enemy.h"
#include "game/offline/game_master.h"
#include "game/offline/offline_person.h"
#include "game/offline/offline_player.h"
#include "game/shell/shell.h"
#include "tests/engine/support/canvas_box.h"
#include "tests/game/offline/battle.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using offlinetest::Battle;

// Looked up afresh at each call. Tests that build a battle per round would otherwise hold on to
// the controller of the one before.
game::GameMaster& Master() {
  return *game::GameMaster::Instance;
}

// Live objects of that name, near `at` when given.
int Count(Battle& b, const std::string& name, std::optional<engine::Vec2> at = {}) {
  // Objects already destroyed can still be in the scene's list and are left out. With `at`, the
  // distance is measured in x and y and must be below 0.3.
  int n = 0;
  for (auto& o : b.engine().activeScene().objects())
    n += o->name() == name && !o->destroyed() &&
         (!at || (o->transform().position().xy() - *at).Length() < 0.3f);
  return n;
}

TEST(Enemy, WaypointIsTheNextOneAheadAndNoneOnABandEdge) {
  // The waypoints lie in bands with edges at -6, -3, 0, 3 and 6. At x = 4, between 3 and 6, moving
  // left gives index 4 and moving right gives 5. Exactly on an edge there is no index, and
  // direction 0 at -6.01 gives the same one as moving right.
  struct Case {
    float x;
    int direction;
    std::optional<int> index;
  } cases[] = {
      {-8, -1, 0}, {-8, 1, 1},  {-6.01f, 0, 1}, {-4, -1, 1}, {-4, 1, 2},  {-1, -1, 2}, {-1, 1, 3},
      {1, -1, 3},  {1, 1, 4},   {4, -1, 4},     {4, 1, 5},   {7, -1, 5},  {7, 1, 6},   {-6, -1, {}},
      {-3, 1, {}}, {0, -1, {}}, {0, 1, {}},     {3, 1, {}},  {6, -1, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(game::Enemy::WaypointIndex(c.x, c.direction), c.index)
        << c.x << " moving " << c.direction;
}

TEST(Enemy, ShotDownScoresAKillAndASeriesStepAndComesBackInvulnerableWithItsVelocity) {
  Battle b;
  b.SkipCountdown();
  auto& enemy = b.Get<game::Enemy>("Enemy");
  auto& plane = b.Get<game::OfflinePlayer>("Plane_allSkin");
  b.RunUntil(5);
  // Taken before the hit, because the enemy must come back with this velocity instead of starting
  // from rest. The tolerance of 0.5 below allows for its steering during one frame.
  engine::Vec2 velocity = enemy.rb->velocity();
  // Takes all 3 health at once. The score, the kill and the return are checked after the next
  // frame.
  enemy.TakeDamage(3);
  b.Frames(1);
  EXPECT_EQ(Master().leftScore, 1);
  EXPECT_EQ(plane.playerCountKills, 1);
  EXPECT_EQ(Master().series, 1);
  EXPECT_EQ(enemy.health, 3);
  EXPECT_TRUE(enemy.godMod);
  EXPECT_FLOAT_EQ(enemy.PlaneGFX->opacity(), 0.4f);
  EXPECT_NEAR(enemy.rb->velocity().x, velocity.x, 0.5f) << "the velocity it had";
  // The same deadly hit again, now within the invulnerable time: neither health nor score may
  // move.
  enemy.TakeDamage(3);
  b.Frames(1);
  EXPECT_EQ(enemy.health, 3) << "invulnerable";
  EXPECT_EQ(Master().leftScore, 1);
  // By then the invulnerability must be over, and the opacity shows it by going from 0.4 back to
  // 1.
  b.RunUntil(b.now() + 2.35);
  EXPECT_FALSE(enemy.godMod);
  EXPECT_FLOAT_EQ(enemy.PlaneGFX->opacity(), 1);
}

TEST(Enemy, ACrashIntoATaggedZoneIsAPointButNoKillNorSeriesStep) {
  Battle b;
  b.SkipCountdown();
  auto& enemy = b.Get<game::Enemy>("Enemy");
  // Starting from 2 tells the outcomes apart: a kill would make it 3 and a reset 0, while a crash
  // must leave it alone.
  Master().series = 2;
  enemy.rb->SetPosition({1, -5.3f});
  // Contact with the zone is found by the physics step, which need not run in each frame, so
  // several frames are given.
  b.Frames(6);
  EXPECT_EQ(Master().leftScore, 1);
  EXPECT_EQ(Master().series, 2);
  EXPECT_EQ(b.Get<game::OfflinePlayer>("Plane_allSkin").playerCountKills, 0);
  // A crash differs here from being shot down, after which the enemy is invulnerable.
  EXPECT_FALSE(enemy.godMod);
  EXPECT_NEAR(enemy.transform().position().y, 3, 0.3f) << "back at its spawn point";
}

TEST(Enemy, ItChasesThePilotAndTurnsBackToThePlaneWhenThePilotIsGone) {
  Battle b;
  b.SkipCountdown();
  b.Airborne(3, 1);
  // Ejecting creates the pilot as a new object, and the enemy is expected to prefer it to the
  // plane as its target.
  b.Press("CatapultButton");
  b.Frames(3);
  auto& enemy = b.Get<game::Enemy>("Enemy");
  enemy.rb->SetPosition({0, 3});  // high enough to resume the chase at once
  b.Frames(1);
  ASSERT_TRUE(enemy.target);
  EXPECT_EQ(enemy.target->gameObject().name(), "All_skins(Clone)");
  // One hit is enough for the pilot. The enemy must then choose the plane again and not be left
  // with an empty target, which the ASSERT below checks before it is used.
  game::OfflinePerson::Instance->ReduceHealth(1);
  b.Frames(2);
  ASSERT_TRUE(enemy.target);
  EXPECT_EQ(&enemy.target->gameObject(), &b.Object("Plane_allSkin"));
}

TEST(Series, BannersForTheThirdFourthAndFifthKillOnAndAnEnemyPointResets) {
  Battle b;
  b.SkipCountdown();
  auto& enemy = b.Get<game::Enemy>("Enemy");
  const char* banners[] = {"Series3", "Series4", "Series5"};
  // Index of the banner shown after each kill, with -1 for none: the third kill shows Series3, the
  // fourth Series4, and the fifth and sixth both Series5. The inner loop also checks that the
  // other banners are hidden.
  int expected[] = {-1, -1, 0, 1, 2, 2};
  for (int kill = 0; kill < 6; ++kill) {
    // Each kill makes the enemy invulnerable, so the flag is cleared by hand before the next. The
    // empty health is noticed in the following frame.
    enemy.godMod = false;
    enemy.health = 0;
    b.Frames(1);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(b.Object(banners[i]).activeSelf(), expected[kill] == i)
          << "kill " << kill + 1 << " banner " << i;
  }
  auto& plane = b.Get<game::OfflinePlayer>("Plane_allSkin");
  plane.godMod = false;
  // One hit from death, so a single call gives the enemy its point. The series must fall from 6 to
  // 0 within that call.
  plane.playerHp = 1;
  plane.ReduceHealth(1);
  EXPECT_EQ(Master().series, 0);
}

TEST(Match, BothAtTenInOneFrameIsAWinAndTheResultScreenShowsTheComputerFirst) {
  Battle b;
  b.SkipCountdown();
  Master().nickname = "Ace_of_the_sky";
  Master().countPersonSkin = 9;  // outside the catalogue
  Master().leftScore = 10;
  Master().rightScore = 10;
  b.Frames(1);
  EXPECT_TRUE(Master().endMatch);
  EXPECT_TRUE(b.Object("blueWin").activeSelf());
  EXPECT_FALSE(b.Object("blueLose").activeSelf());
  EXPECT_FALSE(b.Object("score").activeSelf());
  EXPECT_FALSE(b.Object("Enemy").activeSelf());
  // The result screen writes underscores in the nickname as spaces.
  EXPECT_EQ(Master().NameEnd->text, "Ace of the sky");
  // Skin number 9 has no figure of its own, so the red one is shown in its place.
  EXPECT_TRUE(b.Object("WinFigure/red").activeSelf());
  Master().leftScore = 10;
  Master().rightScore = 7;
  b.Frames(1);
  EXPECT_TRUE(b.Object("blueWin").activeSelf()) << "the screen is filled once";
}

TEST(Match, TheResultScreenShowsTheComputersScoreOnTheLeft) {
  Battle b;
  b.SkipCountdown();
  Master().leftScore = 4;
  Master().rightScore = 9;
  // A frame at 4:9 comes first, so a result screen filled from scores remembered from that frame
  // would show 9 instead of 10.
  b.Frames(1);
  Master().rightScore = 10;  // the point comes in between two frames
  b.Frames(1);
  EXPECT_TRUE(b.Object("blueLose").activeSelf());
  // The sides are swapped on this screen: the left label takes rightScore, the computer's 10, and
  // the right label takes the player's 4.
  EXPECT_EQ(Master().blueLoseLeftScore->text, "10");
  EXPECT_EQ(Master().blueLoseRightScore->text, "4");
  EXPECT_EQ(Master().blueLeftScore->text, "10");
  EXPECT_EQ(Master().blueRightScore->text, "4");
}

TEST(Match, TheNamePlateAndTheRewardSitInsideTheResultPanelAndALossShowsNoGold) {
  for (bool win : {true, false}) {
    Battle b;
    b.SkipCountdown();
    Master().nickname = "Ace";
    (win ? Master().leftScore : Master().rightScore) = 10;
    b.Frames(1);
    // What the profile step shows at the end of a signed-in player's match.
    b.Object("CurrencyWindow").SetActive(true);
    b.Object("WithGold").SetActive(win);
    // The boxes are measured after another frame, so that the layout has taken in the parts just
    // switched on or off.
    b.Frames(1);
    engine::Rect panel = enginetest::CanvasBox(b.Object(win ? "blueWin/Panel" : "blueLose/Panel"));
    for (const char* part : {"NameEndMatch", "SilverLine", "CurrencyWindow/Title"})
      EXPECT_TRUE(enginetest::Inside(enginetest::CanvasBox(b.Object(part)), panel))
          << part << " outside the " << (win ? "win" : "loss") << " panel";
    if (win) {
      EXPECT_TRUE(enginetest::Inside(enginetest::CanvasBox(b.Object("WithGold")), panel));
    } else {
      // Silver alone sits in the middle of the row: no empty place for gold.
      engine::Rect row = enginetest::CanvasBox(b.Object("CurrencyWindow"));
      engine::Rect silver = enginetest::CanvasBox(b.Object("SilverLine"));
      // Compares the two centres, each the left edge plus half the width, with half a unit allowed
      // for rounding.
      EXPECT_NEAR(silver.x + silver.w / 2, row.x + row.w / 2, 0.5f);
    }
  }
}

TEST(Match, TheCountdownShowsThreeTwoOneAndTheArrowWaitsForTheEnemy) {
  Battle b;
  auto& digit = b.Get<engine::Text>("Countdown");
  // Samples 0.1 s into each second of the countdown, clear of the moments at which the digit
  // changes.
  for (auto [at, shown] : {std::pair{0.1, "3"}, std::pair{1.1, "2"}, std::pair{2.1, "1"}}) {
    b.RunUntil(at);
    EXPECT_TRUE(digit.gameObject().activeSelf()) << at;
    EXPECT_EQ(digit.text, shown) << at;
    EXPECT_FALSE(b.Object("arrow").activeSelf()) << "no enemy to point at yet, " << at;
  }
  b.RunUntil(3.1);
  EXPECT_FALSE(digit.gameObject().activeSelf()) << "gone when the fight starts";
  EXPECT_TRUE(b.Object("Enemy").activeSelf());
}

TEST(Match, LeavingMidMatchAsksFirstAndTheBackKeyAsksToo) {
  Battle b;
  b.SkipCountdown();
  auto& window = b.Object("modulWindow");
  EXPECT_TRUE(b.engine().ui().Click("AskToLeave"));
  b.Frames(1);
  EXPECT_TRUE(window.activeSelf()) << "the menu button asks first";
  EXPECT_TRUE(b.engine().ui().Click("LeaveNo"));
  // Opening the window was checked after one frame, but closing it gets a full second.
  b.RunUntil(b.now() + 1);
  EXPECT_FALSE(window.activeSelf());
  EXPECT_EQ(b.engine().scenes().activeIndex(), game::kSceneOfflineBattle) << "still flying";
  b.engine().input().KeyDown("Escape");
  b.Frames(1);
  b.engine().input().KeyUp("Escape");
  EXPECT_TRUE(window.activeSelf()) << "the back key asks the same";
  // Reaching 10 while the question is open must close it, since the match ends in the next frame.
  Master().leftScore = 10;
  b.Frames(1);
  EXPECT_FALSE(window.activeSelf()) << "the match is over: nothing left to lose";
  b.engine().input().KeyDown("Escape");
  b.Frames(1);
  EXPECT_FALSE(window.activeSelf());
  // The back key no longer opens the window after the match, so it is shown by hand to try the
  // other answer, which leads to the menu.
  window.SetActive(true);
  EXPECT_TRUE(b.engine().ui().Click("LeaveYes"));
  b.RunUntil(b.now() + 1);
  EXPECT_EQ(b.engine().scenes().activeIndex(), game::kSceneMenu);
}

// The end of the match is checked once a frame, but Score adds points at once. The score can
// therefore skip 10, and the check must accept anything from 10 up.
TEST(Match, TwoPointsInOneFrameStillEndTheMatch) {
  Battle b;
  b.SkipCountdown();
  Master().leftScore = 9;
  // A shot-down and a crash between two checks: 9 jumps to 11.
  Master().Score(game::PointEvent::EnemyShotDown);
  Master().Score(game::PointEvent::EnemyCrashed);
  b.Frames(1);
  EXPECT_EQ(Master().leftScore, 11);
  EXPECT_TRUE(Master().endMatch);
}

TEST(Match, TheFpsLabelShowsZeroForTheFirstSecondThenTheFramesOfTheLast) {
  Battle b("", "textFps/Text.text");
  auto frames = b.RunUntil(2.5);
  for (auto& f : frames) {
    // Between 0.99 and 1.1 s nothing is checked, because the label gets its first count in that
    // time.
    if (f["t"].get<double>() < 0.99) {
      EXPECT_EQ(f["textFps/Text.text"], "Fps: 0");
    }
    if (f["t"].get<double>() > 1.1) {
      // Compares the first seven characters, so a count from 140 to 149 passes and a frame more or
      // less around 144 does no harm.
      EXPECT_EQ(f["textFps/Text.text"].get<std::string>().substr(0, 7), "Fps: 14");
    }
  }
}

TEST(Arrow, HiddenWhileTheEnemyIsOnScreenAndKeptInsideTheMarginsOtherwise) {
  Battle b;
  b.SkipCountdown();
  auto& enemy = b.Get<game::Enemy>("Enemy");
  engine::GameObject& arrow = b.Object("arrow");
  auto* cam = engine::Camera::Main(b.engine());
  ASSERT_NE(cam, nullptr);
  // Two places far apart in x. Whether the enemy is in view is asked of its renderer, not assumed,
  // so the test does not depend on where the camera stands.
  for (float ex : {-6.0f, 8.5f}) {
    enemy.rb->SetPosition({ex, 3.5f});
    b.Frames(1);
    bool visible = enemy.gameObject().GetComponentInChildren<engine::SpriteRenderer>()->isVisible();
    EXPECT_EQ(arrow.activeSelf(), !visible) << ex;
    if (!visible) {
      engine::Vec3 vp = cam->WorldToViewportPoint(arrow.transform().position());
      // Viewport coordinates run from 0 to 1 across the screen. The arrow keeps 5 percent away
      // from the left and right edges and 10 percent from the top and bottom.
      EXPECT_GE(vp.x, 0.05f - 1e-4f);
      EXPECT_LE(vp.x, 0.95f + 1e-4f);
      EXPECT_GE(vp.y, 0.1f - 1e-4f);
      EXPECT_LE(vp.y, 0.9f + 1e-4f);
    }
  }
}

TEST(Bullet, WrapsByEighteenAndExpiresWithAPuffAndNoBurst) {
  Battle b;
  b.SkipCountdown();
  b.Unopposed();
  engine::GameObject& shot =
      b.engine().activeScene().Instantiate("PlayerBullet", {9.3f, 0, 0}, -90);
  auto& bullet = *shot.GetComponent<game::Bullet>();
  // The reference becomes empty when the bullet is destroyed, while `shot` and `bullet` would
  // dangle. It is therefore tested after each frame before either the position or the speed is
  // read.
  engine::Ref<engine::GameObject> ref = &shot;
  float lastX = 9.3f;
  bool wrapped = false;
  while (ref && b.now() < 6) {
    b.Frames(1);
    if (!ref) break;
    float x = ref->transform().position().x;
    if (x < lastX - 10) {
      wrapped = true;
      // Where the bullet would be without a wrap, less where it is, gives the width of the wrap.
      // Adding speed / 144 takes out the distance flown in that frame.
      EXPECT_NEAR(lastX + bullet.speed / 144 - x, 18, 0.01f);
    }
    lastX = x;
  }
  EXPECT_TRUE(wrapped);
  // Looked for at the last position seen before the bullet vanished. Running out of time leaves
  // one puff there, while a burst would mean that it had hit something.
  EXPECT_EQ(Count(b, "BulletBurst(Clone)", engine::Vec2{lastX, 0}), 0);
  EXPECT_EQ(Count(b, "Puff(Clone)", engine::Vec2{lastX, 0}), 1);
}

TEST(Bullet, ARayOverTheEnemyAndTheGroundHitsOnceAndBurstsTwice) {
  Battle b;
  b.SkipCountdown();
  b.Object("EnemyRespGround").SetActive(false);  // keep the enemy where it is put
  auto& enemy = b.Get<game::Enemy>("Enemy");
  auto& plane = b.Get<game::OfflinePlayer>("Plane_allSkin");
  // The enemy is set down almost on the ground and stopped, so the ray of one downward bullet
  // crosses both colliders in a single frame.
  enemy.rb->SetPosition({0, -4.75f});
  enemy.rb->SetVelocity({});
  b.engine().activeScene().Instantiate("PlayerBullet", {0, -4.8f, 0}, 180);
  b.Frames(1);
  // The enemy loses 1 health and the player gets one hit. Each of the two colliders gets its own
  // burst, and the bullet is gone.
  EXPECT_EQ(enemy.health, 2);
  EXPECT_EQ(plane.playerCountHits, 1);
  EXPECT_EQ(Count(b, "BulletBurst(Clone)"), 2);
  EXPECT_EQ(Count(b, "PlayerBullet(Clone)"), 0);
}

TEST(Bullet, AColliderOnThePlayerMaskWithoutThePlayerTagOnlyBursts) {
  Battle b;
  b.SkipCountdown();
  b.Unopposed();
  auto& plane = b.Get<game::OfflinePlayer>("Plane_allSkin");
  // Without its tag the plane still lies on the layers that the bullet's ray looks for. The
  // collider is found, but it must not count as the player.
  plane.gameObject().SetTag("Untagged");
  // Cleared so that the unchanged health can't be put down to the invulnerability after the
  // countdown.
  plane.godMod = false;
  engine::Vec3 p = plane.transform().position();
  // Starts just above the plane and points down, so the ray reaches the collider in the next
  // frame.
  b.engine().activeScene().Instantiate("EnemyBullet", {p.x, p.y + 0.12f, 0}, 180);
  b.Frames(1);
  EXPECT_EQ(plane.playerHp, 3);
  EXPECT_EQ(plane.enemyCountHits, 0);
  EXPECT_EQ(Count(b, "BulletBurst(Clone)"), 1);
}

}  // namespace

// The networked plane, pilot and bullets of one online match, two players in
// this process through a real relay and cloud: who may hurt whom, what a
// canopy hit sends, which falls kill, and what each side's pilot wears.

#include <gtest/gtest.h>

#include "engine/core/transform.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/line_renderer.h"
#include "engine/ui/graphic.h"
#include "game/battle/scarf.h"
#include "game/cloud/cloud_layout.h"
#include "game/online/net_catapult_mode.h"
#include "game/online/person_local.h"
#include "game/online/player.h"
#include "game/online/player_local.h"
#include "platform/relay/network_identity.h"
#include "tests/integration/cloud/test_client.h"
#include "tests/integration/relay/relay_process.h"
#include "tests/services/cloud/temp_dir.h"
#include "tests/support/online_pair.h"

namespace skyduel::test {
namespace {

using nlohmann::json;

// Scene names used to look the objects up on either client. The pilot's name also serves as the
// start of the path to its canopy.
constexpr const char* kBluePlane = "Plane_allSkin(blue)(Clone)";
constexpr const char* kRedPlane = "Plane_allSkin(red)(Clone)";
constexpr const char* kBluePilot = "All_skins(blue)(Clone)";
// The ground beyond the red runway, a zone where a fall kills (the runways
// themselves catch a pilot).
constexpr float kOpenGroundX = 9.25f;
// Ace (blue) wears these and a red scarf; Baron the defaults and no scarf.
constexpr const char* kAcePlaneSkin = "8954c813";
// Both of Ace's skins should differ from the defaults, or the skin test could not tell the two
// players apart.
constexpr const char* kAcePilotSkin = "0c8cd598";

// Gives each test a match that is already running: a cloud with two stored profiles, a relay, and
// two clients that have met in one room. Tests act through the client that owns an object and then
// look at the copies on both.
class OnlineObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cloud_.Start());
    ASSERT_TRUE(relay_.running());
    for (const char* name : {"ace", "baron"}) {
      Player p = SignUp(cloud_, std::string(name) + "@example.com");
      // True in the first pass only, as the list is filled at the end of the loop. Its size also
      // makes the player ids 00000000 and 00000001.
      const bool ace = players_.empty();
      json record = {{"username", name},
                     {"userID", "0000000" + std::to_string(players_.size())},
                     {"skinID", ace ? kAcePlaneSkin : game::cloud::kDefaultPlaneSkin},
                     {"personSkinID", ace ? kAcePilotSkin : game::cloud::kDefaultPersonSkin}};
      // Baron gets neither field, which makes his side the case of a scarf that was never set.
      if (ace) {
        record["generalSetting"] = {{"showScarf", "true"}};
        record["colorPers"] = "220, 40, 40";
      }
      // The profile has to be stored before the clients are created below, since they take names,
      // skins and scarf from it.
      ASSERT_TRUE(p.client->Ask(Op::Set, {{"path", "users/" + p.uid}, {"value", record}}).ok());
      players_.push_back(std::move(p));
    }
    // The first account plays blue and the second red; the tests rely on this order.
    pair_ = std::make_unique<OnlinePair>(cloud_.Url(), relay_.endpoint(), relay_.endpoint(),
                                         "ace@example.com", "baron@example.com", temp_.path());
    ASSERT_TRUE(pair_->Meet()) << pair_->error();
  }

  // Blue's plane, put in the air at (x, y), level.
  game::PlayerLocal& BluePlaneAt(float x, float y) {
    // Taken from blue's client, which owns the plane. Red's copy follows over the relay, so
    // callers run some frames before they look at it there.
    auto* plane = pair_->blue.Get<game::PlayerLocal>(kBluePlane);
    plane->transform().SetPositionAndRotation({x, y, 0}, 0);
    // Clears the speed left from earlier flight, which would carry the plane away from the
    // requested spot.
    if (auto* body = plane->rb.get()) body->SetVelocity({});
    return *plane;
  }
  int Hp(OnlineClient& c, const char* plane) {
    // A missing plane gives -1, which matches no expected health, so a wait on it keeps waiting
    // instead of crashing.
    auto* p = c.Get<game::PlayerLocal>(plane);
    return p ? p->playerHp : -1;
  }
  // A bullet of `shooter`'s, made where `at` is on its screen, flying up.
  platform::ObjectId Shoot(OnlineClient& shooter, engine::Vec3 at) {
    // Created through the shooter's own network, which is what makes it that side's bullet. EXPECT
    // is used because a function that returns a value cannot use ASSERT.
    engine::GameObject* bullet = shooter.network().Instantiate("NetBullet", at, 0);
    EXPECT_TRUE(bullet);
    return bullet ? bullet->GetComponent<platform::NetworkIdentity>()->id() : platform::ObjectId{};
  }
  // Left is blue's score and right is red's, as each client counts them for itself.
  std::pair<int, int> Score(OnlineClient& c) { return {c.gm()->leftScore, c.gm()->rightScore}; }

  CloudProcess cloud_;
  relay_test::RelayProcess relay_;
  TempDir temp_;
  std::vector<Player> players_;
  // Declared last and so destroyed first, while the cloud, the relay and the directory its clients
  // use still exist.
  std::unique_ptr<OnlinePair> pair_;
};

TEST_F(OnlineObjects, ABulletHurtsOnlyTheOtherSidesPlane) {
  OnlinePair& p = *pair_;
  // The order matters, because health carries over: the first case must leave all three points,
  // and the second takes one, 3 to 2.
  struct Case {
    const char* what;
    bool blueShoots;
    int blueHpAfter;
  } cases[] = {{"blue's own bullet through blue's plane", true, 3},
               {"red's bullet into blue's plane", false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    game::PlayerLocal& plane = BluePlaneAt(0, 1);
    // Without gravity the plane hangs still, so a bullet placed just below it meets it.
    plane.rb->SetGravityScale(0);
    p.Frames(10);
    // Noted before the shot, because the counter runs on through both cases.
    const int heardByRed = p.red.calls.heard["ReduceHealth"];
    // Aimed by the shooter's own copy of the plane, whose position may lag behind the owner's.
    engine::Vec3 at = (c.blueShoots ? p.blue : p.red).Object(kBluePlane)->transform().position();
    // The bullet starts 0.1 below the plane and flies up into it: for a plane at height 1, from
    // 0.9.
    platform::ObjectId bullet = Shoot(c.blueShoots ? p.blue : p.red, {at.x, at.y - 0.1f, 0});
    ASSERT_TRUE(p.Until(
        [&] {
          return Hp(p.blue, kBluePlane) == c.blueHpAfter && Hp(p.red, kBluePlane) == c.blueHpAfter;
        },
        3));
    // In the first case the wait above is satisfied at once, since the health is 3 from the start.
    // These frames give a wrong hit time to show itself.
    p.Frames(60);
    EXPECT_EQ(Hp(p.blue, kBluePlane), c.blueHpAfter) << "on the owner's copy";
    EXPECT_EQ(Hp(p.red, kBluePlane), c.blueHpAfter) << "on the other copy";
    if (c.blueShoots) {
      EXPECT_EQ(p.red.calls.heard["ReduceHealth"], heardByRed) << "no damage was ever sent";
    }
    // However it ended, the bullet is gone from the room, not only from the screens.
    EXPECT_FALSE(p.blue.relay().FindObject(bullet));
    EXPECT_FALSE(p.red.relay().FindObject(bullet));
  }
}

// Follows a canopy hit all the way: red shoots the open parachute, both copies close it after one
// exchange of calls, and the pilot's fall costs blue a point on both screens.
TEST_F(OnlineObjects, ACanopyHitClosesItOnceOnEveryCopyAndThePilotFallsToDeath) {
  OnlinePair& p = *pair_;
  // Over the open ground beyond the red runway, where a fall kills.
  game::PlayerLocal& plane = BluePlaneAt(kOpenGroundX, 2.5f);
  plane.OnCatapultButtonClick();
  // Both the owner's pilot and red's copy must exist, since red later aims at its copy.
  ASSERT_TRUE(
      p.Until([&] { return game::PersonLocal::Instance.get() && p.red.Object(kBluePilot); }));
  p.Frames(30);
  game::PersonLocal* pilot = game::PersonLocal::Instance.get();
  pilot->OnParachuteButtonClick();
  // Looks at the canopy on one client's copy of the pilot; a pilot who is gone counts as having
  // none open.
  auto canopy = [&](OnlineClient& c) {
    engine::GameObject* chute = c.Object(std::string(kBluePilot) + "/parachutes");
    return chute && chute->activeSelf();
  };
  ASSERT_TRUE(p.Until([&] { return canopy(p.blue) && canopy(p.red); }, 5));
  p.Frames(20);

  // Red fires into the canopy as red's screen shows it.
  engine::Vec3 at = p.red.Object(kBluePilot)->transform().position();
  // The bullet is made 0.62 above the pilot's position, so that it meets the canopy rather than
  // the pilot.
  Shoot(p.red, {at.x, at.y + 0.62f, 0});
  ASSERT_TRUE(p.Until([&] { return !canopy(p.blue) && !canopy(p.red); }, 5))
      << "the canopy closes on both copies";
  // Leaves time for a repeated call to arrive, so that the counts of one below mean once and not
  // merely once so far.
  p.Frames(30);
  EXPECT_EQ(p.blue.calls.heard["ShotInParachute"], 1) << "the shooter tells the owner once";
  EXPECT_EQ(p.blue.calls.heard["CloseParachuteWithShot"], 1) << "and passes the loss on once";
  EXPECT_EQ(p.red.calls.heard["CloseParachuteWithShot"], 1) << "as does the owner";
  // The pilot's own movement state must agree with the picture, or he would go on sinking as if
  // under a canopy.
  EXPECT_FALSE(pilot->motion.openParachute);

  // Shot away high above the ground: a free fall from there kills.
  ASSERT_TRUE(p.Until([&] { return Score(p.blue).second == 1 && Score(p.red).second == 1; }, 10));
  // The point goes to the right-hand side, red, though no bullet hit the pilot himself.
  EXPECT_EQ(Score(p.blue), std::make_pair(0, 1));
  EXPECT_EQ(Score(p.red), std::make_pair(0, 1));
}

TEST_F(OnlineObjects, APilotEjectedHighWithoutACanopyDiesOnLandingAndLowLandsSafely) {
  OnlinePair& p = *pair_;
  // The survivor comes first because the score is not reset: he leaves it at 0:0, and the deadly
  // fall then makes it 0:1.
  struct Case {
    const char* what;
    float x, y;
    std::pair<int, int> score;
  } cases[] = {{"ejected low, on the runway", -6.5f, -4.67f, {0, 0}},
               {"ejected high over open ground", kOpenGroundX, 0, {0, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BluePlaneAt(c.x, c.y).OnCatapultButtonClick();
    // Makes sure the pilot did come out. Otherwise a pilot who never appeared would look like a
    // dead one in the checks below.
    ASSERT_TRUE(p.Until([&] { return p.red.Object(kBluePilot) != nullptr; }));
    // Long enough to come down from any height the throw reaches.
    p.Frames(60 * 6);
    EXPECT_EQ(Score(p.blue), c.score);
    EXPECT_EQ(Score(p.red), c.score);
    const bool died = c.score.second == 1;
    // A dead pilot is removed from both clients; one who landed well is still there after the
    // wait.
    EXPECT_EQ(p.blue.Object(kBluePilot) == nullptr, died);
    EXPECT_EQ(p.red.Object(kBluePilot) == nullptr, died);
    // A fall is nobody's kill.
    EXPECT_EQ(game::Player::counters.Get(p.red.engine().activeScene()).redPlayerCountKills, 0);
    if (!died) {
      // Back to the plane by the runway zone, to start the next case clean.
      auto* pilot = p.blue.Get<game::NetCatapultMode>(kBluePilot);
      ASSERT_TRUE(pilot);
      // He is moved on the owner's client and the respawn zone is switched on by hand, so the test
      // need not walk him back or wait for the zone.
      pilot->transform().SetPosition({-5.2f, -4.5f, 0});
      game::PlayerLocal& plane = *p.blue.Get<game::PlayerLocal>(kBluePlane);
      if (engine::Collider2D* zone = plane.respawnCollider.get())
        zone->gameObject().SetActive(true);
      // The pilot's object disappearing is the sign that he is back with his plane.
      ASSERT_TRUE(p.Until([&] { return p.blue.Object(kBluePilot) == nullptr; }, 5));
      p.Frames(60 * 3);
    }
  }
}

// Fires more bullets than the plane has hit points and checks that the surplus changes neither
// score nor kill count, first with the pilot aboard and then with him out.
TEST_F(OnlineObjects, BulletsStillInFlightWhenThePlaneWentDownScoreNoSecondPoint) {
  OnlinePair& p = *pair_;
  struct Case {
    const char* what;
    bool pilotOut;
    std::pair<int, int> score;
    int redKills;
  } cases[] = {{"a flown plane: one point and one kill", false, {0, 1}, 1},
               {"a pilotless plane: no point and no kill anywhere", true, {0, 0}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    game::PlayerLocal& plane = BluePlaneAt(0, 2);
    plane.rb->SetGravityScale(0);
    if (c.pilotOut) {
      plane.OnCatapultButtonClick();
      ASSERT_TRUE(p.Until([&] { return p.red.Object(kBluePilot) != nullptr; }));
      // The plane is put back because it may have moved while the pilot's copy was awaited.
      plane.transform().SetPosition({0, 2, 0});
    }
    p.Frames(20);
    // Four bullets at once into a plane of three hit points.
    engine::Vec3 at = p.red.Object(kBluePlane)->transform().position();
    // Three hits are enough to bring the plane down, so the fourth bullet meets one that is
    // already lost.
    for (int i = 0; i < 4; ++i) Shoot(p.red, {at.x, at.y - 0.1f, 0});
    ASSERT_TRUE(p.Until([&] { return p.blue.Get<game::Player>(kBluePlane)->dead; }, 3));
    // The surplus bullet gets its chance to score before the totals are read.
    p.Frames(60);
    EXPECT_EQ(Score(p.blue), c.score);
    EXPECT_EQ(Score(p.red), c.score);
    EXPECT_EQ(game::Player::counters.Get(p.red.engine().activeScene()).redPlayerCountKills,
              c.redKills)
        << "red's own count of its kills";
    EXPECT_EQ(game::Player::counters.Get(p.blue.engine().activeScene()).redPlayerCountKills,
              c.redKills)
        << "blue's count of red's kills";
    // Let the plane come back (the pilot first, when it is out).
    if (auto* pilot = p.blue.Get<game::NetCatapultMode>(kBluePilot)) pilot->ReduceHealth(1);
    // The next case needs a living plane, so its return is awaited on the owner's client.
    ASSERT_TRUE(p.Until([&] { return !p.blue.Get<game::Player>(kBluePlane)->dead; }, 5));
    p.Frames(60 * 3);
    // Scores and counters are held separately by each client, so both are cleared. The second case
    // expects zeros and would otherwise see the first one's point and kill.
    p.blue.gm()->leftScore = p.blue.gm()->rightScore = 0;
    p.red.gm()->leftScore = p.red.gm()->rightScore = 0;
    for (OnlineClient* client : {&p.blue, &p.red})
      game::Player::counters.Set(client->engine().activeScene(), {});
  }
}

TEST_F(OnlineObjects, ASideIsNamedOnlyByItsOwnClient) {
  OnlinePair& p = *pair_;
  // Blue's real name must have reached red first; otherwise its late arrival could hide a
  // forbidden rename.
  ASSERT_TRUE(p.Until([&] { return p.red.gm()->_leftName == "ace"; }));
  // Red tries to rename blue, on both screens.
  auto* scene = p.red.Object("NetGameMaster")->GetComponent<platform::NetworkIdentity>();
  scene->RPC("SetLeftPlayerName", {std::string("Mallory")});
  scene->RPC("SetRightPlayerName", {std::string("baron_the_second")});
  // The permitted rename is sent second, so once blue shows it, the forbidden one has had its
  // chance to arrive as well. The extra frames below cover stragglers.
  ASSERT_TRUE(p.Until([&] { return p.blue.gm()->_rightName == "baron_the_second"; }));
  p.Frames(30);
  for (OnlineClient* c : {&p.blue, &p.red}) {
    EXPECT_EQ(c->gm()->_leftName, "ace");
    EXPECT_EQ(c->gm()->_rightName, "baron_the_second") << "its own side it may rename";
  }
}

TEST_F(OnlineObjects, TheTenthPointEndsTheMatchTheSameOnBothScreens) {
  OnlinePair& p = *pair_;
  // Set on both clients because each keeps its own score; one more point then makes ten.
  for (OnlineClient* c : {&p.blue, &p.red}) c->gm()->leftScore = 9;
  // Blue shoots red's plane down: red's own client counts the point first,
  // ends its match and leaves; blue learns of the point just before that.
  auto* red = p.red.Get<game::PlayerLocal>(kRedPlane);
  // Moved on red's client, the owner, while the shots below are aimed by blue's copy.
  red->transform().SetPositionAndRotation({3, 1, 0}, 0);
  red->rb->SetGravityScale(0);
  p.Frames(20);
  engine::Vec3 at = p.blue.Object(kRedPlane)->transform().position();
  // Three bullets for three hit points, exactly enough for the deciding kill.
  for (int i = 0; i < 3; ++i) Shoot(p.blue, {at.x, at.y - 0.1f, 0});
  ASSERT_TRUE(p.Until([&] { return p.blue.gm()->endMatch && p.red.gm()->endMatch; }, 5));
  for (OnlineClient* c : {&p.blue, &p.red}) {
    game::NetGameMaster& gm = *c->gm();
    EXPECT_EQ(Score(*c), std::make_pair(10, 0));
    EXPECT_TRUE(gm.blueFlagWin && !gm.redFlagWin) << "a win by the score, not by leaving";
    EXPECT_EQ(gm.result.SCORE->text, "0 : 10") << "the right score first";
    // The result screen swaps the sides, in names as in score: red's player stands on the left.
    EXPECT_EQ(gm.result.leftNameEnd->text, "baron");
    EXPECT_EQ(gm.result.rightNameEnd->text, "ace");
    // The end of the match takes both clients out of the room.
    EXPECT_FALSE(c->relay().InRoom());
  }
  EXPECT_TRUE(p.blue.gm()->result.blueWin->activeSelf());
  // Winning because the opponent left has a picture of its own, which must stay hidden here.
  EXPECT_FALSE(p.blue.gm()->result.blueWinsWhenExit->activeSelf());
  EXPECT_TRUE(p.red.gm()->result.redLose->activeSelf());
}

TEST_F(OnlineObjects, APlaneComesToGriefOnTheOtherSidesRunwayNotOnItsOwn) {
  OnlinePair& p = *pair_;
  // The harmless case comes first, since neither the score nor the plane is restored between the
  // two.
  struct Case {
    const char* what;
    float x;
    bool crashes;
  } cases[] = {{"on its own runway, not yet taken off", -5.2f, false},
               {"on the other side's runway", 5.2f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BluePlaneAt(c.x, -4.6f);
    // For the harmless case the wait is meant to run out: Until() gives false after 0.4 with the
    // plane still whole.
    EXPECT_EQ(p.Until([&] { return p.blue.Get<game::Player>(kBluePlane)->dead; }, 0.4), c.crashes);
    EXPECT_EQ(Score(p.blue).second, c.crashes ? 1 : 0) << "a crash is the other side's point";
  }
}

TEST_F(OnlineObjects, EachCabinPilotWearsItsOwnPlayersSkinsAndScarfOnBothScreens) {
  OnlinePair& p = *pair_;
  p.Frames(120);  // the skins are put on a second after the planes come
  struct Side {
    const char* plane;
    int planeSkin, pilotSkin;
    bool scarf;
  } sides[] = {{kBluePlane, game::cloud::PlaneSkinIndex(kAcePlaneSkin),
                game::cloud::PersonSkinIndex(kAcePilotSkin), true},
               {kRedPlane, game::cloud::PlaneSkinIndex(game::cloud::kDefaultPlaneSkin),
                game::cloud::PersonSkinIndex(game::cloud::kDefaultPersonSkin), false}};
  // With equal indices, a mix-up of the two players' skins would pass unnoticed.
  ASSERT_NE(sides[0].planeSkin, sides[1].planeSkin);
  // Two screens by two planes: a client must dress the opponent's copy as correctly as its own
  // plane.
  for (OnlineClient* c : {&p.blue, &p.red}) {
    for (const Side& side : sides) {
      SCOPED_TRACE(std::string(side.plane) + (c == &p.blue ? " on blue's screen" : " on red's"));
      auto* plane = c->Get<game::Player>(side.plane);
      ASSERT_TRUE(plane);
      const game::PlaneSkins& skins = plane->skins;
      // Goes through the whole list, so that a skin left on beside the right one fails too.
      for (size_t i = 0; i < skins.skinPlane.size(); ++i)
        EXPECT_EQ(skins.skinPlane[i]->activeSelf(), int(i) == side.planeSkin) << "plane skin " << i;
      for (size_t i = 0; i < skins.personInCabin.size(); ++i)
        EXPECT_EQ(skins.personInCabin[i]->activeSelf(), int(i) == side.pilotSkin) << "pilot " << i;
      game::Scarf* scarf = skins.ScarfInPlane.get();
      ASSERT_TRUE(scarf);
      EXPECT_EQ(scarf->gameObject().activeSelf(), side.scarf);
      if (side.scarf) {
        auto* line = scarf->gameObject().GetComponent<engine::LineRenderer>();
        ASSERT_TRUE(line);
        // The profile's "220, 40, 40" as fractions of 255, fully opaque. The colour is compared on
        // both screens, so it must have reached the opponent too.
        EXPECT_EQ(line->color, (engine::Color{220 / 255.0f, 40 / 255.0f, 40 / 255.0f, 1}));
      }
    }
  }
}

}  // namespace
}  // namespace skyduel::test

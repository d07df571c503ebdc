// Bodies, forces, triggers and queries on the Box2D world.

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/scene/project.h"
#include "tests/engine/support/engine_fixture.h"

#include <cmath>
#include <iterator>

namespace {

using enginetest::EngineFixture;

// Builds small scenes from JSON, steps them in frames of 0.02 seconds and compares bodies, trigger
// reports and ray hits with numbers worked out by hand. Two components made for the tests stand on
// the receiving side: one records the tags that trigger callbacks deliver, the other holds a
// reference to a collider. The query tests that move nothing cast their rays right after the
// start, without a frame. The largest test has no expected values and holds two ways of casting
// the same ray against each other.
class TagCatcher final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "TagCatcher";
  std::string_view TypeName() const override { return kTypeName; }
  void OnTriggerEnter2D(engine::Collider2D& other) override {
    // Each callback adds one entry, so the size of the list is the number of times a trigger was
    // entered.
    tags.push_back(other.gameObject().tag());
  }
  std::vector<std::string> tags;
};

// A field may name any collider shape.
class ZoneHolder final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "ZoneHolder";
  std::string_view TypeName() const override { return kTypeName; }
  // The name given here is the key under which the scene's JSON sets the reference.
  void Fields(engine::FieldVisitor& v) override { v("zone", zone); }
  engine::Ref<engine::Collider2D> zone;
};

TEST(Physics, AColliderFieldTakesAnyShape) {
  EngineFixture f({R"({"objects": [
      {"name": "Zone", "components": [{"type": "BoxCollider2D", "isTrigger": true}]},
      {"name": "H", "components": [{"type": "ZoneHolder", "zone": "Zone"}]}]})"});
  f.Register<ZoneHolder>();
  f.Start();
  auto* holder = f.scene().Find("H")->GetComponent<ZoneHolder>();
  ASSERT_TRUE(holder->zone);
  // The scene names only the object, and the reference is typed on the base class, so the concrete
  // type shows that the box on that object was found.
  EXPECT_EQ(holder->zone->TypeName(), "BoxCollider2D");
}

TEST(Physics, AForceActsOverOneFixedStep) {
  EngineFixture f({R"({"objects": [{"name": "B", "components": [
      {"type": "Rigidbody2D", "mass": 2, "gravityScale": 0}, {"type": "CircleCollider2D"}]}]})"});
  f.Start();
  auto* rb = f.scene().Find("B")->GetComponent<engine::Rigidbody2D>();
  rb->AddForce({10, 0});
  f.Frames(1, 0.02f);
  EXPECT_NEAR(rb->velocity().x, 10 * 0.02 / 2, 1e-6) << "dv = F dt / m";
  f.Frames(1, 0.02f);
  // With no new force the speed stays at 0.1; a force that was kept would have brought it to 0.2.
  EXPECT_NEAR(rb->velocity().x, 0.1, 1e-6) << "the force does not carry over";
}

TEST(Physics, GravityScaleAndTransformTeleport) {
  EngineFixture f({R"({"objects": [{"name": "B", "components": [
      {"type": "Rigidbody2D", "gravityScale": 0.5}, {"type": "CircleCollider2D"}]}]})"});
  f.Start();
  engine::GameObject* b = f.scene().Find("B");
  auto* rb = b->GetComponent<engine::Rigidbody2D>();
  f.Frames(1, 0.02f);
  // Half of gravity over one step: 9.81 * 0.5 * 0.02 gives a downward speed of 0.0981.
  EXPECT_NEAR(rb->velocity().y, -9.81 * 0.5 * 0.02, 1e-5);
  b->transform().SetPosition({5, 1, 0});
  // No frame runs between the two lines, so the body must follow the transform immediately. The
  // rotation below is checked the other way round, from body to transform.
  EXPECT_FLOAT_EQ(rb->position().x, 5) << "setting the transform moves the body";
  rb->SetRotation(30);
  EXPECT_NEAR(b->transform().rotation(), 30, 1e-4);
  // Rotation is in degrees: after a turn of 30 the right axis points along (cos 30, sin 30), whose
  // y is 0.5.
  EXPECT_NEAR(b->transform().right().y, 0.5, 1e-5);
}

TEST(Physics, TriggersReportTheOtherCollidersTag) {
  EngineFixture f({R"({"objects": [
      {"name": "Zone", "tag": "Resp", "position": [0, -3], "components": [{"type": "BoxCollider2D", "size": [4, 1], "isTrigger": true}]},
      {"name": "Plane", "tag": "Player", "components": [
          {"type": "Rigidbody2D"}, {"type": "CircleCollider2D", "radius": 0.2}, {"type": "TagCatcher"}]}]})"});
  f.Register<TagCatcher>();
  f.Start();
  auto* catcher = f.scene().Find("Plane")->GetComponent<TagCatcher>();
  // In 1.2 seconds of free fall the plane drops about 7 units, so it passes right through the
  // zone, which spans y from -3.5 to -2.5, and is outside again at the end.
  f.Frames(60, 0.02f);
  ASSERT_EQ(catcher->tags.size(), 1u) << "entering once reports once";
  EXPECT_EQ(catcher->tags[0], "Resp");
  // A collider switched off and on again touches anew.
  auto* rb = f.scene().Find("Plane")->GetComponent<engine::Rigidbody2D>();
  // Without gravity and speed the plane stays where it is put. Otherwise it would go on falling
  // and could leave the zone during the frames that follow.
  rb->SetGravityScale(0);
  rb->SetVelocity({});
  rb->SetPosition({0, -3});
  f.Frames(1, 0.02f);
  ASSERT_EQ(catcher->tags.size(), 2u) << "moved back into the zone, it enters again";
  f.Frames(5, 0.02f);
  ASSERT_EQ(catcher->tags.size(), 2u) << "staying inside reports nothing";
  auto* zone = f.scene().Find("Zone")->GetComponent<engine::BoxCollider2D>();
  // The world has to step once with the zone switched off so that the old contact ends; only then
  // is the touch after switching on a new one.
  zone->SetEnabled(false);
  f.Frames(1, 0.02f);
  zone->SetEnabled(true);
  f.Frames(1, 0.02f);
  EXPECT_EQ(catcher->tags.size(), 3u);
}

// One ray cast to the right over 4 units, with the layers it may hit. The distance is not looked
// at when no hit is expected.
struct RayCase {
  std::vector<std::string> mask;
  engine::Vec2 origin;
  const char* expected;  // nullptr: no hit
  float distance;
};

TEST(Physics, RaycastsHonourLayerMasksAndStartInside) {
  EngineFixture f({R"({"objects": [
      {"name": "Near", "layer": "Enemy", "position": [2, 0], "components": [{"type": "BoxCollider2D", "size": [1, 1]}]},
      {"name": "Far", "layer": "Ground", "position": [4, 0], "components": [{"type": "BoxCollider2D", "size": [1, 1], "isTrigger": true}]}]})"});
  f.Start();
  // Near spans x from 1.5 to 2.5 and Far from 3.5 to 4.5, which gives the distances from the
  // origin. Far is a trigger and is hit all the same. A ray that starts inside Near at (2, 0)
  // reports distance 0, and one from (-3, 0) ends at x = 1, half a unit short.
  for (const RayCase& c :
       {RayCase{{"Enemy", "Ground"}, {0, 0}, "Near", 1.5f},
        RayCase{{"Ground"}, {0, 0}, "Far", 3.5f}, RayCase{{"Player"}, {0, 0}, nullptr, 0},
        RayCase{{"Enemy"}, {2, 0}, "Near", 0}, RayCase{{"Enemy"}, {-3, 0}, nullptr, 0}}) {
    engine::LayerMask mask = f.engine().project().MaskOf(c.mask);
    auto hit = f.engine().physics().Raycast(c.origin, {1, 0}, 4, mask);
    if (!c.expected) {
      EXPECT_FALSE(hit) << c.origin.x;
      continue;
    }
    ASSERT_TRUE(hit) << c.expected;
    EXPECT_EQ(hit.gameObject()->name(), c.expected);
    EXPECT_NEAR(hit.distance, c.distance, 1e-4);
  }
  auto ground = f.engine().project().MaskOf({"Ground"});
  // The circle's centre is 0.1 left of Far's edge at x = 3.5, within its radius of 0.2. The same
  // circle asked for Enemy finds nothing, as Near ends at x = 2.5.
  EXPECT_NE(f.engine().physics().OverlapCircle({3.4f, 0.4f}, 0.2f, ground), nullptr);
  EXPECT_EQ(f.engine().physics().OverlapCircle({3.4f, 0.4f}, 0.2f,
                                               f.engine().project().MaskOf({"Enemy"})),
            nullptr);
}

// One pass for several masks finds, for each mask, exactly what a ray of its
// own finds: the same collider, point, normal and distance, to the bit. The
// world crowds shapes of three layers, some overlapping, one box twice (a
// tie), and the rays start inside shapes, graze them, or stop short.
TEST(Physics, OneRayForSeveralMasksFindsWhatEachMaskFindsAlone) {
  std::string objects;
  const char* layers[] = {"Player", "Enemy", "Ground"};
  for (int i = 0; i < 30; ++i) {
    // The remainders scatter the shapes over x from -9 to 9 and y from -4 to 4, the same way in
    // each run. For i = 1 they are 18 and 2, which puts the shape at (9, -2).
    float x = static_cast<float>((i * 37) % 19) - 9, y = static_cast<float>((i * 11) % 9) - 4;
    // Shape and layer both follow i % 3, so among these thirty the circles are on Player, the
    // boxes on Enemy and the edges on Ground.
    std::string shape = i % 3 == 0 ? R"({"type": "CircleCollider2D", "radius": 0.6})"
                        : i % 3 == 1
                            ? R"({"type": "BoxCollider2D", "size": [1.2, 0.7]})"
                            : R"({"type": "EdgeCollider2D", "points": [[-1, 0], [1, 0.5]]})";
    objects += std::string(i ? "," : "") + R"({"name": "S)" + std::to_string(i) +
               R"(", "layer": ")" + layers[i % 3] + R"(", "position": [)" + std::to_string(x) +
               "," + std::to_string(y) + R"(], "rotation": )" + std::to_string(i * 23) +
               R"(, "components": [)" + shape + "]}";
  }
  // The two rail and crate pairs are listed in opposite orders, rail first and then crate first,
  // so both orders of creation are compared.
  objects +=
      R"(,{"name": "TwinA", "layer": "Enemy", "position": [0.5, 0.5], "components": [{"type": "BoxCollider2D"}]},
                {"name": "TwinB", "layer": "Enemy", "position": [0.5, 0.5], "components": [{"type": "BoxCollider2D"}]},
                {"name": "RailA", "layer": "Enemy", "components": [{"type": "EdgeCollider2D", "points": [[-1, 7], [1, 7]]}]},
                {"name": "CrateA", "layer": "Enemy", "position": [0, 7.2], "components": [{"type": "BoxCollider2D"}]},
                {"name": "CrateB", "layer": "Enemy", "position": [6, 7.2], "components": [{"type": "BoxCollider2D"}]},
                {"name": "RailB", "layer": "Enemy", "components": [{"type": "EdgeCollider2D", "points": [[5, 7], [7, 7]]}]})";
  EngineFixture f({R"({"objects": [)" + objects + "]}"});
  f.Start();
  auto& project = f.engine().project();
  // The masks overlap: a collider on Enemy counts for the last three at once, so a single pass has
  // to keep a nearest hit for each mask separately. The second mask is left at its default and the
  // last has all bits set.
  const engine::LayerMask masks[] = {project.MaskOf({"Player"}),
                                     {},
                                     project.MaskOf({"Enemy", "Ground"}),
                                     project.MaskOf({"Enemy"}),
                                     {0xFFFFFFFFu}};
  struct Ray {
    engine::Vec2 origin, direction;
    float distance;
  };
  // Among these are a direction of zero, a length of zero, an origin that is not a number, and a
  // very long ray whose direction is not of unit length. No particular result is demanded of them,
  // only that both ways of casting agree.
  std::vector<Ray> rays = {{{-8, 0.5f}, {1, 0}, 20},
                           {{0.5f, 0.5f}, {0, 1}, 3},
                           {{0.5f, -3}, {0, 1}, 10},
                           {{-9, -4}, {0, 0}, 5},
                           {{3, 3}, {1, -1}, 0},
                           {{std::nanf(""), 0}, {1, 0}, 4},
                           {{-9, -4}, {1, 1}, 1e9f},
                           // On a rail, inside a crate: the crate holds the origin.
                           {{0, 7}, {0, 1}, 1},
                           {{6, 7}, {0, 1}, 1}};
  // Origins walk over a grid, angles advance by 0.37 radians, and lengths run from 0 to 4.8. For i
  // = 10 the ray starts at (0, -4.5) with angle 3.7 and length 2.4.
  for (int i = 0; i < 400; ++i) {
    float a = static_cast<float>(i) * 0.37f;
    rays.push_back({{static_cast<float>(i % 21) - 10, static_cast<float>(i % 10) - 4.5f},
                    {std::cos(a), std::sin(a)},
                    static_cast<float>(i % 7) * 0.8f});
  }
  // Exact equality is meant, since a tolerance would hide a pass that rounds differently. A value
  // that is not a number is unequal even to itself, so the ray with such an origin must not carry
  // it into its hit.
  auto same = [](const engine::RaycastHit2D& a, const engine::RaycastHit2D& b) {
    return a.collider == b.collider && a.point == b.point && a.normal == b.normal &&
           a.distance == b.distance && a.fraction == b.fraction;
  };
  int hitsSeen = 0;
  for (const Ray& r : rays) {
    engine::RaycastHit2D together[std::size(masks)];
    // The hits come back in the order of the masks: together[m] belongs to masks[m].
    f.engine().physics().RaycastEach(r.origin, r.direction, r.distance, masks, together);
    for (size_t m = 0; m < std::size(masks); ++m) {
      auto alone = f.engine().physics().Raycast(r.origin, r.direction, r.distance, masks[m]);
      // This counts hits per mask, so one ray can add up to five.
      hitsSeen += alone ? 1 : 0;
      EXPECT_TRUE(same(alone, together[m]))
          << "ray from (" << r.origin.x << ", " << r.origin.y << ") mask " << m << ": alone "
          << (alone ? alone.gameObject()->name() : "nothing") << ", together "
          << (together[m] ? together[m].gameObject()->name() : "nothing");
    }
  }
  // Two casts that both find nothing count as equal, so without this floor the test would also
  // pass in an empty world.
  EXPECT_GT(hitsSeen, 200) << "the rays must meet the shapes";
}

TEST(Physics, ChildCollidersRideTheirParentsBody) {
  EngineFixture f(
      {R"({"objects": [{"name": "Plane", "components": [{"type": "Rigidbody2D", "gravityScale": 0}],
      "children": [{"name": "Wing", "layer": "Player", "position": [1, 0], "components": [{"type": "BoxCollider2D", "size": [0.5, 0.5]}]}]}]})"});
  f.Start();
  engine::GameObject* plane = f.scene().Find("Plane");
  // Only the parent is moved. The wing, one unit to its right, must come along to (1, 3), where
  // the lower edge of its box lies at 3 - 0.25 = 2.75.
  plane->transform().SetPosition({0, 3, 0});
  f.Frames(1, 0.02f);
  auto hit =
      f.engine().physics().Raycast({1, 0}, {0, 1}, 5, f.engine().project().MaskOf({"Player"}));
  ASSERT_TRUE(hit);
  // The hit names the object that carries the collider, not the parent that carries the body.
  EXPECT_EQ(hit.gameObject()->name(), "Wing");
  EXPECT_NEAR(hit.point.y, 2.75, 1e-4);
}

}  // namespace

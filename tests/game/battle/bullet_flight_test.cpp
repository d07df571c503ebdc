// The rays ahead of a shot: what a hit does to the world is seen by the masks
// tested after it, as separate rays would see it.

#include "game/battle/bullet_flight.h"
#include "engine/core/game_object.h"
#include "engine/scene/project.h"
#include "tests/engine/support/engine_fixture.h"

namespace {

class Shot final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "Shot";
  std::string_view TypeName() const override { return kTypeName; }
};

TEST(RaysAhead, AMaskAfterAHitSeesWhatTheHitChanged) {
  struct Case {
    bool wallGoesWithTheHit;
    const char* second;  // what the mask after the hit finds; null: nothing
  };
  for (const Case& c : {Case{false, "Wall"}, Case{true, nullptr}}) {
    enginetest::EngineFixture f({R"({"objects": [
        {"name": "Shot"},
        {"name": "Target", "layer": "Enemy", "position": [0, 1], "components": [{"type": "BoxCollider2D"}]},
        {"name": "Wall", "layer": "Ground", "position": [0, 1], "components": [{"type": "BoxCollider2D"}]}]})"});
    f.Start();
    auto& project = f.engine().project();
    Shot& shot = f.scene().Find("Shot")->AddComponent<Shot>();
    game::RaysAhead ahead(
        shot, 2,
        {project.MaskOf({"Player"}), project.MaskOf({"Enemy"}), project.MaskOf({"Ground"})});
    EXPECT_FALSE(ahead.Next());
    auto first = ahead.Next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first.gameObject()->name(), "Target");
    if (c.wallGoesWithTheHit) f.scene().Find("Wall")->SetActive(false);
    auto second = ahead.Next();
    if (c.second) {
      ASSERT_TRUE(second);
      EXPECT_EQ(second.gameObject()->name(), c.second);
    } else {
      EXPECT_FALSE(second) << second.gameObject()->name();
    }
    EXPECT_FALSE(ahead.Next()) << "past the last mask";
  }
}

}  // namespace

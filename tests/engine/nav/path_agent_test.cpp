// The path-following agent: it reaches its destination without passing it,
// never goes faster than its top speed, says where it wants to go, and with
// a destination setter follows a target that moves.

#include "engine/nav/path_agent.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/nav/destination_setter.h"
#include "tests/engine/support/engine_fixture.h"

#include <string>

namespace {

using enginetest::EngineFixture;
// Steps an agent through a small scene at 60 frames a second and checks its position, its speed
// and the velocity it wants. The first test asserts in each frame, so even a brief overshoot is
// caught, while the last looks only at where the agent stands after each move of the target. The
// middle one keeps the agent still and hands it destinations directly.
constexpr float kFrame = 1.0f / 60;

// The text is pasted into the PathAgent object straight after its type, so it must be empty or
// begin with a comma.
std::string AgentScene(const std::string& agentFields) {
  return R"({"objects": [
      {"name": "Target", "position": [0, 0]},
      {"name": "A", "position": [0, 0], "components": [
        {"type": "DestinationSetter", "target": "Target"},
        {"type": "PathAgent")" +
         agentFields + R"(}]}]})";
}

TEST(PathAgent, ReachesItsDestinationWithoutPassingItOrSpeeding) {
  struct Case {
    const char* fields;
    engine::Vec2 to;
    float maxSpeed;
  } cases[] = {
      {R"(, "maxSpeed": 2, "acceleration": 6, "slowdownDistance": 1)", {4, 3}, 2},
      {R"(, "maxSpeed": 5, "acceleration": 100, "slowdownDistance": 0)", {-3, 0.5f}, 5},
      {R"(, "maxSpeed": 1, "acceleration": 0.5, "slowdownDistance": 2)", {0, -2}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    EngineFixture f({AgentScene(c.fields)});
    f.Start();
    f.scene().Find("Target")->transform().SetPosition({c.to.x, c.to.y, 0});
    auto* agent = f.scene().Find("A")->GetComponent<engine::PathAgent>();
    engine::Transform& t = agent->transform();
    // The agent starts at the origin, so the destination is also the whole way to go: (4, 3) gives
    // 5 units.
    float start = c.to.Length(), lastLeft = start;
    bool arrived = false;
    // The limit of 1800 frames, 30 simulated seconds, ends the loop for an agent that never
    // arrives, and the check after it then fails.
    for (int i = 0; i < 60 * 30 && !arrived; ++i) {
      f.Frames(1, kFrame);
      engine::Vec2 left = c.to - t.position().xy();
      ASSERT_LE(agent->velocity().Length(), c.maxSpeed + 1e-4f);
      ASSERT_LE(left.Length(), lastLeft + 1e-4f) << "it heads straight for it";
      // Never beyond: the remaining way still points the way it started.
      ASSERT_GE(left.Dot(c.to), -1e-4f);
      lastLeft = left.Length();
      arrived = agent->reachedEndOfPath();
    }
    EXPECT_TRUE(arrived);
    EXPECT_EQ(agent->desiredVelocity(), engine::Vec2{}) << "nothing left to want";
    f.Frames(120, kFrame);
    EXPECT_LE((c.to - t.position().xy()).Length(), agent->endReachedDistance) << "and it stays";
  }
}

TEST(PathAgent, WantsToGoTowardTheDestinationAndSlowsNearIt) {
  EngineFixture f({AgentScene(R"(, "maxSpeed": 2, "slowdownDistance": 1, "canMove": false)")});
  f.Start();
  auto* agent = f.scene().Find("A")->GetComponent<engine::PathAgent>();
  // At 5 units the agent wants its full speed of 2. At 0.5 units, half the slowdown distance, it
  // wants half of that, 1. At 0.05 units it wants nothing, not the 0.1 that the same scaling would
  // give.
  struct Case {
    engine::Vec2 destination, desired;
  } cases[] = {{{5, 0}, {2, 0}}, {{0, -0.5f}, {0, -1}}, {{-0.05f, 0}, {0, 0}}};
  for (const Case& c : cases) {
    // No frame runs before the reads, so the wanted velocity has to follow the new destination at
    // once.
    agent->SetDestination(c.destination);
    EXPECT_NEAR(agent->desiredVelocity().x, c.desired.x, 1e-5f) << c.destination.x;
    EXPECT_NEAR(agent->desiredVelocity().y, c.desired.y, 1e-5f) << c.destination.y;
  }
  agent->ClearDestination();
  EXPECT_EQ(agent->desiredVelocity(), engine::Vec2{});
}

TEST(DestinationSetter, TheAgentFollowsATargetThatMoves) {
  EngineFixture f({AgentScene(R"(, "maxSpeed": 3, "acceleration": 20, "slowdownDistance": 0.5)")});
  f.Start();
  engine::Transform& target = f.scene().Find("Target")->transform();
  engine::Transform& agent = f.scene().Find("A")->transform();
  for (engine::Vec3 at : {engine::Vec3{3, 0, 0}, engine::Vec3{3, 3, 0}, engine::Vec3{-2, 1, 0}}) {
    target.SetPosition(at);
    // The longest leg, from (3, 3) to (-2, 1), is about 5.4 units, or under 2 seconds at top
    // speed, so 5 seconds leave room for speeding up and slowing down.
    f.Frames(5 * 60, kFrame);
    EXPECT_LE((at - agent.position()).Length(), 0.1f) << at.x << ", " << at.y;
  }
}

}  // namespace

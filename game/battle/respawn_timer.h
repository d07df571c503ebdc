#pragma once
// The short wait after a plane is lost, as every battle scene's controller
// runs it: `EnabledRespawn` starts it, the controller runs it every frame
// while it runs (keeping the lost plane where it waits) and brings the plane
// back in the frame it runs out. The fields keep the controllers' names.

namespace engine {
class FieldVisitor;
class GameObject;
}  // namespace engine

namespace game {

class PlayerPlane;

struct RespawnTimer {
  static constexpr float kSeconds = 0.5f;
  float TimerAmount = 0;  // seconds left
  bool RunSpawnTimer = false;

  void Fields(engine::FieldVisitor& v);
  void Start();
  // One frame of the wait; true in the frame it runs out, which stops it.
  bool RunsOut(float dt);
};

// Holds the lost plane at the spawn spot on the runway, level.
void HoldAtSpawnSpot(engine::GameObject* plane);
// Respawned, the cabin pilot shown and the controls live again; a plane
// whose pilot is out stays lost.
void BringBack(PlayerPlane* plane);

}  // namespace game

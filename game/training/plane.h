#pragma once
// The training course's plane: the shared player plane with no score, no
// counters and no skins. Its first accelerator press moves the course on,
// a lost plane starts the course's respawn timer, and its eject button is
// the course's eject step.

#include "game/battle/player_plane.h"

namespace game {

class Plane final : public PlayerPlane {
 public:
  static constexpr std::string_view kTypeName = "Plane";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Start() override;

  static inline engine::Instance<Plane> Instance;

  void ReduceHealth(int dmg) { ModifyHealth(dmg); }
  // Unless invulnerable the plane loses `dmg` and the hit sound plays.
  void ModifyHealth(int dmg);

 private:
  void Lost(PlaneLoss loss) override;
  void Respawned() override;
  void Ejected() override;
};

}  // namespace game

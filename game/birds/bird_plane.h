#pragma once
// The player's plane in the bird patrol: the shared player plane with no
// eject button, no sounds and no match counters, the pilot and plane skins
// the arena's controller names, and the count of birds it has hit. Taking
// off enables only the down button; a crash starts the arena's respawn timer.

#include "game/battle/plane_skins.h"
#include "game/battle/player_plane.h"

namespace game {

class BirdPlane final : public PlayerPlane {
 public:
  static constexpr std::string_view kTypeName = "BirdPlane";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Start() override;

  static inline engine::Instance<BirdPlane> Instance;

  int CountKills = 0;  // birds hit
  PlaneSkins skins;

  void setTransparencyPlanes();
  void ShowSkins();

 private:
  void Lost(PlaneLoss loss) override;
  void Respawned() override;
  bool CanEject() const override { return false; }
};

}  // namespace game

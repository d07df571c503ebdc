#pragma once
// The player's plane in the offline battle: the shared player plane (flight,
// controls, gun, health, respawn, eject) plus the match's points and per-match
// counters, its shot sound, and the pilot and plane skins with the scarf.

#include "game/battle/plane_skins.h"
#include "game/battle/player_plane.h"

namespace game {

class OfflinePlayer final : public PlayerPlane {
 public:
  static constexpr std::string_view kTypeName = "OfflinePlayer";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Start() override;

  static inline engine::Instance<OfflinePlayer> Instance;

  int playerCountShots = 0, playerCountHits = 0, playerCountKills = 0;
  int enemyCountHits = 0, enemyCountKills = 0;

  PlaneSkins skins;
  engine::Ref<engine::AudioSource> shotSound;

  void setTransparencyPlanes();
  void ShowSkins();
  void SetTransformPerson(int count);
  void ReduceHealth(int dmg);
  void ModifyHealth(int dmg);

 private:
  void Fired() override;
  void Lost(PlaneLoss loss) override;
  void Respawned() override;
};

}  // namespace game

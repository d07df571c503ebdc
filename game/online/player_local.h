#pragma once
// The networked plane's flight and touch controls, on the owner's copy only
// (the other copies follow the owner's poses): the shared player plane,
// whose shots, ejected pilot and shadow are networked objects and whose
// death and point are announced to both clients. Blue flies to the right,
// red to the left.

#include "game/battle/player_plane.h"

namespace game {

class Player;

class PlayerLocal final : public PlayerPlane {
 public:
  static constexpr std::string_view kTypeName = "PlayerLocal";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Start() override;
  void FixedUpdate() override;

  static inline engine::Instance<PlayerLocal> Instance;

  int countShots = 0;
  bool enabledUI = false;                               // set by the pilot on a fall death
  float maxYPosition = 4.713f, minYPosition = -4.713f;  // a dead plane's bounds

  // Dims the down and eject buttons and stops them listening.
  void ChangeAlpha();

 private:
  void Spawn(const std::string& templateName, engine::Vec3 at, float rotation) override;
  void TookOff() override;
  bool Armed() const override;
  void Dead() override;
  void Fired() override { ++countShots; }
  void Lost(PlaneLoss loss) override;
  void Respawned() override;
  void Ejected() override;

  engine::Ref<Player> player_;
};

}  // namespace game

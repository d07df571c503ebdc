#pragma once
// A stand-alone gun for any object: while the scene's "FireButton" is held it
// fires a bullet from `firePoint` every `startTimeBtwShots` seconds.

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"

namespace game {

class Shooting final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "Shooting";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Start() override;
  void Update() override;

  bool fire = false;
  engine::Ref<engine::Transform> firePoint;
  engine::TemplateRef bullet;
  float TimeBtwShots = 0;
  float startTimeBtwShots = 0;

  void Shoot();
  void OnFireButtonDown() { fire = true; }
  void OnFireButtonUp() { fire = false; }
};

}  // namespace game

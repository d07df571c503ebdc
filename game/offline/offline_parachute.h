#pragma once
// On the pilot's canopy: a bullet that hits it closes it, turning the rest of
// the descent into a free fall.

#include "engine/core/component.h"

namespace game {

class OfflineParachute final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "OfflineParachute";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;

  void ShotInParachute() { CloseParachute(); }
  void CloseParachute();
};

}  // namespace game

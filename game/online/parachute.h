#pragma once
// The canopy of a networked pilot, a networked part of it: a bullet that
// hits the canopy tells every client, and each passes the loss on to the
// pilot.

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace platform {
class NetworkIdentity;
}

namespace game {

class Parachute final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "Parachute";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;

  engine::Ref<platform::NetworkIdentity> person;  // the pilot under it

  // Remote-call handler.
  void ShotInParachute() { CloseParachute(); }
  void CloseParachute();
};

}  // namespace game

#pragma once
// How a player's plane looks: one plane body per plane skin and one cabin
// pilot per pilot skin, of which only the chosen ones show; where the cabin
// pilot sits in each plane body; and the scarf the cabin pilot may wear.
// The plane component owns one and declares its fields under these names.

#include "engine/core/math.h"
#include "engine/core/ref.h"

#include <optional>
#include <vector>

namespace engine {
class FieldVisitor;
class GameObject;
class SpriteRenderer;
class Transform;
}  // namespace engine

namespace game {

class PlayerPlane;
class Scarf;

struct PlaneSkins {
  std::vector<engine::Ref<engine::GameObject>> personInCabin, skinPlane;
  std::vector<engine::Ref<engine::Transform>> transformPerson;
  engine::Ref<engine::Transform> personPos;
  engine::Ref<Scarf> ScarfInPlane;

  void Fields(engine::FieldVisitor& v);

  // `owner` draws, fades and hides through the sprite of plane skin `plane`
  // (unchanged for an index without one).
  void UseRenderer(PlayerPlane& owner, int plane) const;
  // Shows only pilot skin `person` and plane skin `plane`, and seats the
  // cabin pilot as that plane body wants.
  void Show(int person, int plane);
  // Copies position, rotation and scale of placement `plane` to the cabin pilot.
  void SetTransformPerson(int plane);
  // The scarf shows only when worn; in the pilot's colour when there is one.
  void WearScarf(bool worn, std::optional<engine::Color> colour);
};

}  // namespace game

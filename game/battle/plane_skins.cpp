/*
 * Applies a chosen pilot and plane body by switching scene objects on and off. Show picks the two
 * and seats the pilot through SetTransformPerson; UseRenderer is a separate call that points the
 * owner's sprite references at the body.
 */
#include "game/battle/plane_skins.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/sprite_renderer.h"
#include "game/battle/player_plane.h"
#include "game/battle/scarf.h"
#include "game/battle/scene_lookup.h"

namespace game {
namespace {
bool InRange(int index, size_t size) {
  return index >= 0 && static_cast<size_t>(index) < size;
}
}  // namespace

void PlaneSkins::Fields(engine::FieldVisitor& v) {
  v("personInCabin", personInCabin);
  v("skinPlane", skinPlane);
  v("transformPerson", transformPerson);
  v("personPos", personPos);
  v("ScarfInPlane", ScarfInPlane);
}

void PlaneSkins::UseRenderer(PlayerPlane& owner, int plane) const {
  if (!InRange(plane, skinPlane.size()) || !skinPlane[plane]) return;
  auto* renderer = skinPlane[plane]->GetComponent<engine::SpriteRenderer>();
  owner.PlaneGFX = renderer;
  owner.sp = renderer;
}

void PlaneSkins::Show(int person, int plane) {
  // Just the matching index is shown, so one outside the list, such as -1, hides them all.
  for (size_t i = 0; i < personInCabin.size(); ++i)
    SetActive(personInCabin[i], static_cast<int>(i) == person);
  for (size_t i = 0; i < skinPlane.size(); ++i)
    SetActive(skinPlane[i], static_cast<int>(i) == plane);
  SetTransformPerson(plane);
}

void PlaneSkins::SetTransformPerson(int plane) {
  if (!InRange(plane, transformPerson.size())) return;
  engine::Transform* from = transformPerson[plane].get();
  engine::Transform* to = personPos.get();
  if (!from || !to) return;
  // Local values are copied, so the seat is relative to personPos's own parent, not to the
  // placement's.
  to->SetLocalPosition(from->localPosition());
  to->SetLocalRotation(from->localRotation());
  to->SetLocalScale(from->localScale());
}

void PlaneSkins::WearScarf(bool worn, std::optional<engine::Color> colour) {
  Scarf* scarf = ScarfInPlane.get();
  if (!scarf) return;
  // Without a colour the scarf keeps the one it had.
  if (colour) scarf->SetColour(*colour);
  scarf->gameObject().SetActive(worn);
}

}  // namespace game

/*
 * Keeps a shadow under the offline pilot: it looks the pilot up once by object name, follows its x
 * each frame on a fixed ground line, and destroys itself when the pilot is gone.
 */
#include "game/offline/offline_shadow.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/rigidbody2d.h"
#include "game/battle/arena.h"
#include "game/offline/offline_person.h"

namespace game {

void OfflineShadow::Fields(engine::FieldVisitor& v) {
  v("rb", rb);
  v("person", person);
}

void OfflineShadow::Awake() {
  person = scene().Find(OfflinePerson::kObjectName);
}

void OfflineShadow::Update() {
  engine::GameObject* p = person.get();
  if (!p) return Destroy(gameObject());
  transform().SetPosition({p->transform().position().x, kShadowLine, 0});
}

}  // namespace game

/*
 * Starts the fade and books the ghost's removal once, on waking, then drives its body upward every
 * frame; with no body set it still fades and goes.
 */
#include "game/offline/offline_ghost_script.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/sprite_renderer.h"
#include "game/battle/ghost_rise.h"

namespace game {

void OfflineGhostScript::Fields(engine::FieldVisitor& v) {
  v("sprite", sprite);
  v("rb", rb);
}

void OfflineGhostScript::Awake() {
  StartTask(FadeGhost(sprite));
  Destroy(gameObject(), kGhostLifeSeconds);
}

void OfflineGhostScript::Update() {
  if (engine::Rigidbody2D* body = rb.get()) RiseGhost(*body);
}

}  // namespace game

/*
 * Passes a hit on the canopy, reachable by method name, on to the current pilot; without a pilot
 * nothing happens.
 */
#include "game/offline/offline_parachute.h"

#include "engine/core/fields.h"
#include "game/offline/offline_person.h"

namespace game {

void OfflineParachute::Fields(engine::FieldVisitor& v) {
  v.Method("ShotInParachute", [this] { ShotInParachute(); });
}

void OfflineParachute::CloseParachute() {
  if (OfflinePerson* pilot = OfflinePerson::Instance.get()) pilot->CloseParachuteWithShot();
}

}  // namespace game

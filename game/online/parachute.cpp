/*
 * Turns a hit on the canopy into a remote call on the pilot's own identity; while person is unset,
 * the hit is dropped.
 */
#include "game/online/parachute.h"

#include "engine/core/fields.h"
#include "game/online/net_vocabulary.h"
#include "platform/relay/network_identity.h"

namespace game {

void Parachute::Fields(engine::FieldVisitor& v) {
  v("person", person);
  v.Method(net::kShotInParachute, [this] { ShotInParachute(); });
}

void Parachute::CloseParachute() {
  if (platform::NetworkIdentity* pilot = person.get()) pilot->RPC(net::kCloseParachuteWithShot);
}

}  // namespace game

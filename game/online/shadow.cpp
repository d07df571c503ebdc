/*
 * Keeps a shadow under its pilot by copying the pilot's x each frame at a fixed height, on the
 * owner's copy alone. Awake has to find the pilot, since Update takes an empty person for a pilot
 * that is gone and removes the shadow.
 */
#include "game/online/shadow.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/rigidbody2d.h"
#include "game/online/net_game_master.h"
#include "game/online/net_vocabulary.h"
#include "platform/relay/network_identity.h"
#include "platform/relay/relay_network.h"

namespace game {
namespace {
// Shadows ride a little below the ground line.
constexpr float kShadowY = -4.895f;
}  // namespace

void Shadow::Fields(engine::FieldVisitor& v) {
  v("team", team);
  v("rb", rb);
  v("person", person);
}

void Shadow::Awake() {
  auto* identity = gameObject().GetComponent<platform::NetworkIdentity>();
  // An object without a network identity counts as owned.
  mine_ = !identity || identity->IsMine();
  if (!mine_) return;
  if (NetGameMaster* gm = NetGameMaster::Instance.in(scene())) team = gm->team;
  // Team 1 looks for the red pilot, any other number for the blue one.
  person = scene().Find(std::string(team == 1 ? net::kPilotRed : net::kPilotBlue) + "(Clone)");
}

void Shadow::Update() {
  if (!mine_) return;
  engine::GameObject* p = person.get();
  if (!p) {
    if (auto* net = platform::RelayNetwork::Of(engine()))
      net->Destroy(gameObject());
    else
      Destroy(gameObject());
    return;
  }
  transform().SetPosition({p->transform().position().x, kShadowY, 0});
}

}  // namespace game

/*
 * Runs a ghost from appearance to removal: Start picks sound or silence, starts the fade and
 * announces the removal, Update makes it rise, and DestroyGhost sets the delayed destruction.
 */
#include "game/online/ghost_script.h"

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/sprite_renderer.h"
#include "engine/ui/graphic.h"
#include "game/battle/ghost_rise.h"
#include "game/battle/master_volume.h"
#include "game/online/net_game_master.h"
#include "game/online/net_vocabulary.h"
#include "platform/relay/network_identity.h"

namespace game {
namespace {
bool ReadsZero(const engine::Ref<engine::Text>& t) {
  // A missing label does not count as zero, so a ghost without score labels is heard.
  return t && t->text == "0";
}
}  // namespace

void GhostScript::Fields(engine::FieldVisitor& v) {
  v("sprite", sprite);
  v("rb", rb);
  v("soundDead", soundDead);
  v.Method(net::kDestroyGhost, [this] { DestroyGhost(); });
}

void GhostScript::Start() {
  NetGameMaster* gm = NetGameMaster::Instance.in(scene());
  // The labels are read, not the score fields; NetGameMaster sets both to "0" in Awake and
  // rewrites them every frame.
  const bool firstOfMatch = gm && ReadsZero(gm->leftScoreText) && ReadsZero(gm->rightScoreText);
  if (engine::AudioSource* s = soundDead.get(); s && !firstOfMatch) {
    s->SetVolume(MasterVolumeOrFull(engine().prefs()));
    s->Play();
  }
  StartTask(FadeGhost(sprite));
  // Without a network identity there is no call to send, so the handler runs directly.
  if (auto* identity = gameObject().GetComponent<platform::NetworkIdentity>())
    identity->RPC(net::kDestroyGhost);
  else
    DestroyGhost();
}

void GhostScript::Update() {
  if (engine::Rigidbody2D* body = rb.get()) RiseGhost(*body);
}

void GhostScript::DestroyGhost() {
  Destroy(gameObject(), kGhostLifeSeconds);
}

}  // namespace game

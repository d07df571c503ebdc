#pragma once
// An online shot, a networked object made by the firing plane's owner. Every
// copy flies it by itself, ends it on solid ground or after its lifetime and
// shows the effect; only the shooter's copy decides hits, on its own copies
// of the other player's plane, pilot and canopy. The shooter also removes
// the bullet from the room when it ends, so a long match never piles up
// bullets there.

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/core/task.h"

namespace engine {
class AudioSource;
}
namespace platform {
class NetworkIdentity;
}

namespace game {

class NetworkBullet final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "NetworkBullet";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnTriggerEnter2D(engine::Collider2D& other) override;

  engine::TemplateRef explosionTemplate, smokeTemplate;
  float speed = 0;
  int dmg = 1;
  float time = 0.55f;
  float distance = 0;
  engine::LayerMask whatIsSolid;
  engine::Ref<engine::AudioSource> ShotMeSound, ShotEnemy;
  float volume = 0;

  // Remote-call handlers: the bullet ends here, with its burst or its puff.
  void DestroyObject();
  void DestroyObjectByTime();

 private:
  bool IsMine() const;
  void Call(const char* name);
  void End(const engine::TemplateRef& effect, float seconds);
  engine::Task DestroyByTime();

  engine::Ref<platform::NetworkIdentity> identity_;
  bool ended_ = false;
};

}  // namespace game

#pragma once
// The networked ghost where a pilot died: it rises and fades on every copy,
// and each copy goes by itself 2.5 s after it announced itself. It is
// silent while the score still stands at 0 : 0 (the warm-up ghost of the
// match's start).

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class AudioSource;
class Rigidbody2D;
class SpriteRenderer;
}  // namespace engine

namespace game {

class GhostScript final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "GhostScript";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Start() override;
  void Update() override;

  engine::Ref<engine::SpriteRenderer> sprite;
  engine::Ref<engine::Rigidbody2D> rb;
  engine::Ref<engine::AudioSource> soundDead;

  // Remote-call handler.
  void DestroyGhost();
};

}  // namespace game

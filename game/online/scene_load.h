#pragma once
// The connection step after sign-in: connects to the relay, shows the relay
// nickname, and loads the menu once connected (or when its bar is full).

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene.h"
#include "platform/relay/relay_client.h"

namespace engine {
class Animator;
class InputField;
class Slider;
}  // namespace engine

namespace game {

class SceneLoad final : public engine::Component, private platform::RelayListener {
 public:
  static constexpr std::string_view kTypeName = "SceneLoad";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Start() override;
  void Update() override;

  static inline engine::Instance<SceneLoad> Instance;

  engine::Ref<engine::Slider> slider;
  engine::Ref<engine::GameObject> LoadBar, Buttons;
  engine::Ref<engine::InputField> inputField;
  engine::Ref<engine::Animator> anim;
  bool startSceneLoad = false;

  void OnRelayReady();

 private:
  void OnConnected() override { OnRelayReady(); }

  platform::RelayListenerHandle listening_;
  bool menuRequested_ = false;
};

}  // namespace game

#pragma once
// Scene loading for buttons, the background loader with its progress bar,
// the scene's window on the back key (quit in the menu, leave in a battle),
// and quitting.

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/task.h"

namespace engine {
class Slider;
}

namespace game {

class SceneMaster final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "SceneMaster";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Update() override;

  engine::Ref<engine::Slider> slider;
  engine::Ref<engine::GameObject> modulWindow;

  void LoadMenu();
  void LoadAI();
  void LoadRoom();
  // Loads the online battle scene, whatever index is given.
  void LoadLevel(int sceneIndex);
  void LoadAsynchronously(int sceneIndex);
  void QuitApp();

 private:
  engine::Task LoadInBackground(int sceneIndex);
};

}  // namespace game

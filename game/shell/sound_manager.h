#pragma once
// The menu's sound mixer: five sources at fixed shares of the master volume,
// the volume slider, and the menu music switch.

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene.h"

namespace engine {
class AudioSource;
class Slider;
}  // namespace engine

namespace game {

class SoundManager final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "SoundManager";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Start() override;

  static inline engine::Instance<SoundManager> Instance;

  static constexpr float kClickShare = 0.1f, kBuyShare = 0.7f, kSearchShare = 0.5f,
                         kMenuShare = 0.3f, kTimeShare = 1.0f;

  engine::Ref<engine::AudioSource> clickButton, buySound, StartSearch, menuSound, timeSound;
  engine::Ref<engine::Slider> volumeSlider;
  float volume = 0;

  void ChangeVolume(float v);
  void ClickOnButton();
  void ClickBuyButton();
  void StartSearchButton();
  void StopMusic();
  void PlayMenuSound();
  void PlayTimeSound();

 private:
  void ApplyVolumes(float v);
};

}  // namespace game

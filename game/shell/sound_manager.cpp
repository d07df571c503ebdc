/*
 * Plays the menu's sounds and ties their loudness to one master volume. Start reads the stored
 * volume, puts it on the slider and applies it; later slider moves arrive through ChangeVolume,
 * which scales the sources and stores the value. StopMusic and PlayMenuSound also record the music
 * switch in the preferences.
 */
#include "game/shell/sound_manager.h"

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/device/prefs.h"
#include "engine/ui/selectable.h"
#include "game/shell/prefs_keys.h"

namespace game {

void SoundManager::Fields(engine::FieldVisitor& v) {
  v("clickButton", clickButton);
  v("buySound", buySound);
  v("StartSearch", StartSearch);
  v("menuSound", menuSound);
  v("timeSound", timeSound);
  v("volumeSlider", volumeSlider);
  v("volume", volume);
  v.Method("ChangeVolume", [this](float x) { ChangeVolume(x); });
  v.Method("ClickOnButton", [this] { ClickOnButton(); });
  v.Method("ClickBuyButton", [this] { ClickBuyButton(); });
  v.Method("StartSearchButton", [this] { StartSearchButton(); });
  v.Method("StopMusic", [this] { StopMusic(); });
  v.Method("PlayMenuSound", [this] { PlayMenuSound(); });
  v.Method("PlayTimeSound", [this] { PlayTimeSound(); });
}

void SoundManager::Start() {
  Instance.Set(this);
  engine::Prefs& prefs = engine().prefs();
  // Full volume is written on the first start, because an absent setting would read as 0 and mute
  // everything.
  if (!prefs.HasKey(prefs::kMasterVolume)) prefs.SetFloat(prefs::kMasterVolume, 1);
  volume = prefs.GetFloat(prefs::kMasterVolume);
  if (engine::Slider* s = volumeSlider.get()) {
    s->AddValueChangedListener([this](float x) { ChangeVolume(x); });
    s->SetValue(volume);
  }
  // Called directly as well, so the sources get their volumes in a scene that has no slider.
  ApplyVolumes(volume);
}

// A scene without the menu's sources still gets its click and tick volumes.
void SoundManager::ApplyVolumes(float v) {
  // At a master volume of 0.5 the click gets 0.5 x 0.1 = 0.05 and the tick 0.5 x 1 = 0.5.
  if (auto* s = clickButton.get()) s->SetVolume(v * kClickShare);
  if (auto* s = timeSound.get()) s->SetVolume(v * kTimeShare);
  // These three change together: if one is missing, the other two keep their volumes.
  if (!buySound || !StartSearch || !menuSound) return;
  buySound->SetVolume(v * kBuyShare);
  StartSearch->SetVolume(v * kSearchShare);
  menuSound->SetVolume(v * kMenuShare);
}

void SoundManager::ChangeVolume(float v) {
  ApplyVolumes(v);
  engine().prefs().SetFloat(prefs::kMasterVolume, v);
}

void SoundManager::ClickOnButton() {
  if (auto* s = clickButton.get()) s->Play();
}

void SoundManager::ClickBuyButton() {
  if (auto* s = buySound.get()) s->Play();
}

void SoundManager::PlayTimeSound() {
  if (auto* s = timeSound.get()) s->Play();
}

// Stops the music for the search but leaves the stored "MenuSound" setting as it is, unlike
// StopMusic.
void SoundManager::StartSearchButton() {
  if (auto* s = StartSearch.get()) s->Play();
  if (auto* m = menuSound.get()) m->Stop();
}

void SoundManager::StopMusic() {
  if (auto* m = menuSound.get()) m->Stop();
  engine().prefs().SetString(prefs::kMenuSound, "False");
}

void SoundManager::PlayMenuSound() {
  if (auto* m = menuSound.get()) m->Play();
  engine().prefs().SetString(prefs::kMenuSound, "True");
}

}  // namespace game

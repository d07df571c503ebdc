/*
 * Stores the level whose key was pressed and marks it. The marks are set from the stored setting,
 * on enabling and after a valid choice, so they show what was really kept.
 */
#include "game/menu/level_picker.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "game/shell/difficulty.h"
#include "game/shell/sound_manager.h"

#include <iterator>

namespace game {

void LevelPicker::Fields(engine::FieldVisitor& v) {
  v("marks", marks);
  v.Method("Choose", [this](const std::string& key) { Choose(key); });
}

void LevelPicker::OnEnable() {
  ShowChoice();
}

void LevelPicker::Choose(const std::string& key) {
  std::optional<Difficulty> level = ParseDifficulty(key);
  // An unknown key changes nothing and makes no click sound.
  if (!level) return;
  SetDifficulty(engine().prefs(), *level);
  if (SoundManager* sound = SoundManager::Instance.get()) sound->ClickOnButton();
  ShowChoice();
}

void LevelPicker::ShowChoice() {
  Difficulty chosen = DifficultyOf(engine().prefs());
  // Marks pair with levels by position, as far as both lists reach.
  for (size_t i = 0; i < marks.size() && i < std::size(kDifficulties); ++i)
    if (engine::GameObject* mark = marks[i].get()) mark->SetActive(kDifficulties[i] == chosen);
}

}  // namespace game

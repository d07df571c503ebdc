/*
 * Puts achievement progress and new awards on the screen through object references bound by name.
 * AchievementRows lights one level marker per category and sets its progress text; AchievementBox
 * reappears with one picture and title. References that are not bound are skipped, so a scene may
 * have just part of these objects.
 */
#include "game/cloud/achievements_screen.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/ui/graphic.h"

#include <fmt/format.h>

namespace game::cloud {

void AchievementRows::Fields(engine::FieldVisitor& v, const std::string& markerPrefix,
                             const std::array<const char*, 4>& progressNames) {
  // Names count from 1 and the arrays from 0: row 2, level 4 binds prefix + "2_4" to
  // markers[1][3].
  for (int row = 1; row <= 4; ++row) {
    for (int level = 1; level <= kTopAchievementLevel; ++level)
      v(fmt::format("{}{}_{}", markerPrefix, row, level), markers[row - 1][level - 1]);
    v(progressNames[row - 1], progress[row - 1]);
  }
}

// Each marker is set on every call, which also hides the one shown before. A level outside 1 to 4
// would hide all four.
void AchievementRows::Show(AchievementCategory category, const LevelProgress& shown) {
  int row = MarkerRow(category) - 1;
  for (int level = 1; level <= kTopAchievementLevel; ++level)
    if (engine::GameObject* marker = markers[row][level - 1].get())
      marker->SetActive(level == shown.level);
  if (engine::Text* text = progress[row].get()) text->text = shown.text;
}

void AchievementBox::Fields(engine::FieldVisitor& v) {
  v("AchBox", AchBox);
  v("AchImage", AchImage);
  v("AchText", AchText);
  v("DefualtTextAch", DefualtTextAch);
}

void AchievementBox::ShowAchBox(int num) {
  if (engine::GameObject* box = AchBox.get()) {
    // Switching off first makes a box that is already open go through activation again.
    box->SetActive(false);
    box->SetActive(true);
  }
  // Pictures and titles are walked separately, so the two lists may differ in length. An index
  // that matches no entry hides them all.
  for (size_t i = 0; i < AchImage.size(); ++i)
    if (engine::GameObject* image = AchImage[i].get()) image->SetActive(static_cast<int>(i) == num);
  for (size_t i = 0; i < AchText.size(); ++i)
    if (engine::Text* title = AchText[i].get())
      title->gameObject().SetActive(static_cast<int>(i) == num);
}

// The title is written only for an index within AchText, with the negative case ruled out before
// the cast to size_t. The header is common to all awards and is set regardless.
void AchievementBox::ShowAward(int num, const std::string& title, const std::string& header) {
  ShowAchBox(num);
  if (num >= 0 && num < static_cast<int>(AchText.size()))
    if (engine::Text* text = AchText[static_cast<size_t>(num)].get()) text->text = title;
  if (engine::Text* text = DefualtTextAch.get()) text->text = header;
}

}  // namespace game::cloud

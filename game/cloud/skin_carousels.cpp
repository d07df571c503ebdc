/*
 * Binds one named method to each skin index, which plays the click and hands the index to the
 * menu's DataBase. Either singleton may be absent, and then its half is skipped.
 */
#include "game/cloud/skin_carousels.h"

#include "engine/core/fields.h"
#include "game/cloud/data_base.h"
#include "game/shell/sound_manager.h"

#include <string>

namespace game {

namespace {

// A tile was tapped: its click, then the choice.
void Choose(void (DataBase::*choose)(int), int index) {
  if (SoundManager* sound = SoundManager::Instance.get()) sound->ClickOnButton();
  if (DataBase* base = DataBase::Instance.get()) (base->*choose)(index);
}

}  // namespace

void SkinCarousels::Fields(engine::FieldVisitor& v) {
  // The lambda copies `i`, as it runs long after the loop; index 3 answers to "SetPlaneSkin_3".
  for (int i = 0; i < cloud::kPlaneSkinCount; ++i)
    v.Method("SetPlaneSkin_" + std::to_string(i), [i] { Choose(&DataBase::SetPlaneSkin, i); });
  for (int i = 0; i < cloud::kPersonSkinCount; ++i)
    v.Method("SetPersonSkin_" + std::to_string(i), [i] { Choose(&DataBase::SetPersonSkin, i); });
}

void SkinCarousels::OnEnable() {
  if (DataBase* base = DataBase::Instance.get()) base->showSelectedSkins();
}

}  // namespace game

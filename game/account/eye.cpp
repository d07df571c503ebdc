/*
 * Shows or masks the text of one password field: both bound methods go through Apply, which
 * changes the field's content type and then has it redrawn.
 */
#include "game/account/eye.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/ui/selectable.h"

namespace game {

void Eye::Fields(engine::FieldVisitor& v) {
  v("pass", pass);
  v.Method("showPass", [this] { showPass(); });
  v.Method("hidePass", [this] { hidePass(); });
}

void Eye::showPass() {
  Apply(false);
}
void Eye::hidePass() {
  Apply(true);
}

// Switching the field off and on redraws it at once.
void Eye::Apply(bool masked) {
  engine::InputField* field = pass.get();
  // With no field assigned, both controls do nothing.
  if (!field) return;
  field->contentType =
      masked ? engine::InputField::Content::Password : engine::InputField::Content::Standard;
  field->gameObject().SetActive(false);
  field->gameObject().SetActive(true);
  field->SetText(field->text());
}

}  // namespace game

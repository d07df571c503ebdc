#include "game/cloud/rename_dialog.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "game/account/new_pilot.h"
#include "game/cloud/cloud_layout.h"
#include "game/cloud/write_tasks.h"
#include "game/text/tranlator.h"
#include "platform/cloud/auth.h"

#include <optional>

namespace game::cloud {

void RenameDialog::Fields(engine::FieldVisitor& v) {
  v("nickname", nickname);
  v("errorBox", errorBox);
  v("errorText", errorText);
  v("setNameUI", setNameUI);
  v("mainUI", mainUI);
}

void RenameDialog::SetOldName(const engine::Ref<engine::Text>& playerName) {
  engine::InputField* field = nickname.get();
  if (field && playerName) field->SetText(playerName->text);
}

engine::Task RenameDialog::SaveNewUsername(WriteTasks& writes, platform::cloud::Auth* auth,
                                           text::Tranlator& tranlator,
                                           std::function<void(const std::string&)> showName) {
  std::optional<std::string> stored =
      account::StoredPilotName(nickname ? nickname->text() : std::string());
  if (!stored) {
    // Off and on again, so the box replays its appearance.
    if (engine::GameObject* box = errorBox.get()) {
      box->SetActive(false);
      box->SetActive(true);
    }
    if (engine::Text* t = errorText.get()) t->text = tranlator.PilotOnlyLettersAndDigits();
    co_return;
  }
  if (auth) (void)auth->UpdateProfile(*stored);
  skyduel::Status written = co_await writes.UpdateUsername(*stored);
  // The search key follows the name only once the name is stored, so a
  // search never finds a name the record does not hold.
  if (!written) co_return;
  showName(ShownName(*stored));
  if (engine::GameObject* o = setNameUI.get()) o->SetActive(false);
  if (engine::GameObject* o = mainUI.get()) o->SetActive(true);
  (void)co_await writes.UpdateUsernameLowercase(LowercaseName(*stored));
}

}  // namespace game::cloud

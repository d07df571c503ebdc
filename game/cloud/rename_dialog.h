#pragma once
// The rename dialog of the personalization panel: the current name goes
// into the field, a new one is tidied, checked against the pilot-name rule
// and stored (the display name of the account, then "username" and
// "username_lowercase").

#include "engine/core/ref.h"
#include "engine/core/task.h"

#include <functional>
#include <string>

namespace engine {
class FieldVisitor;
class GameObject;
class InputField;
class Text;
}  // namespace engine
namespace platform::cloud {
class Auth;
}
namespace game::text {
class Tranlator;
}

namespace game::cloud {

class WriteTasks;

class RenameDialog {
 public:
  void Fields(engine::FieldVisitor& v);

  // The name on the profile into the input field.
  void SetOldName(const engine::Ref<engine::Text>& playerName);
  // Shows the rule's message and stores nothing when the typed name breaks
  // it; else stores the name and, once "username" is written, shows it and
  // closes the dialog.
  // `showName` puts the stored name, as shown, on the profile.
  engine::Task SaveNewUsername(WriteTasks& writes, platform::cloud::Auth* auth,
                               text::Tranlator& tranlator,
                               std::function<void(const std::string&)> showName);

  engine::Ref<engine::InputField> nickname;
  engine::Ref<engine::GameObject> errorBox, setNameUI, mainUI;
  engine::Ref<engine::Text> errorText;
};

}  // namespace game::cloud

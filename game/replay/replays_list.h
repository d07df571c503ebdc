#pragma once
// The kept replays in the menu's profile panel, newest first: what each
// match was (its mode, the computer's level or the birds hit, how it
// ended, when, how long) and a button that plays it. A replay that will
// not play (damaged, from another version) says why in a message box.

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"

#include <string>
#include <vector>

namespace engine {
class RectTransform;
class Text;
}  // namespace engine

namespace game::replay {

struct ReplayHeader;

class ReplaysList final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "ReplaysList";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void OnEnable() override;
  void Update() override;

  engine::Ref<engine::RectTransform> rows;  // the scroll view's content
  engine::TemplateRef row;                  // one replay: "ReplayRow"
  engine::Ref<engine::GameObject> empty;    // shown while there is none
  engine::Ref<engine::GameObject> refusal;  // the message box
  engine::Ref<engine::Text> refusalText;

  void Refresh();
  void CloseRefusal();

  // What a row says of a replay: its title, its details and its result.
  struct Lines {
    std::string title, detail, result;
    std::string icon;
  };
  Lines Describe(const ReplayHeader& header);

 private:
  std::vector<engine::Ref<engine::GameObject>> shown_;
  bool asked_ = false;  // a replay was asked for and has not played yet
};

}  // namespace game::replay

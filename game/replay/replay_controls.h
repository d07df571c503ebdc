#pragma once
// The controls over a replay as it plays: pause and play (and watch again
// at the end), the four speeds, the seek bar with the time played and the
// match's length, the way out, and the reason when a replay stops short.
// The replay hub makes it from the "ReplayControls" template over the
// scene it plays and shows its state on it every window frame.

#include "engine/core/component.h"
#include "engine/core/ref.h"

#include <vector>

namespace engine {
class Slider;
class Text;
}  // namespace engine

namespace game::replay {

class Replays;

class ReplayControls final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "ReplayControls";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Start() override;

  engine::Ref<engine::GameObject> pauseIcon, playIcon, againIcon;
  // The marks of the chosen speed, one per speed of Replays::kSpeeds.
  std::vector<engine::Ref<engine::GameObject>> speedMarks;
  engine::Ref<engine::Slider> seekBar;
  engine::Ref<engine::Text> timeText, lengthText;  // played, and the match's length
  engine::Ref<engine::GameObject> message;
  engine::Ref<engine::Text> messageText;

  void TogglePause();
  void SetSpeed(float speed);
  void Close();
  void Show(const Replays& replays);

  // "m:ss".
  static std::string Clock(double seconds);
  // The scene text saying why a replay does not play, by its error kind.
  static const char* RefusalText(const std::string& kind);

 private:
  Replays* hub();
};

}  // namespace game::replay

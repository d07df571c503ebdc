// The autopilot of the training course. It reads the hint on screen, waits
// a moment as a reader would, and does what the hint asks through the
// scene's named buttons: takes off, shoots the target, ejects, opens the
// canopy and leaves by the end screen.

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui.h"
#include "game/shell/bot_buttons.h"
#include "game/training/plane.h"
#include "game/training/training.h"
#include "game/training/training_course.h"

#include <memory>
#include <string>
#include <vector>

namespace game {
namespace {

// Seconds a hint stays up before the bot acts on it.
constexpr double kReadingSeconds = 1.2;
constexpr float kLiftSpeed = 3, kClimbAngle = 30, kCruiseHeight = 0;

class TrainingBot {
 public:
  explicit TrainingBot(engine::Engine& engine) : engine_(engine), buttons_(engine) {}

  void Tick() {
    Training* course = Training::Instance.get();
    Plane* plane = Plane::Instance.get();
    if (!course || !plane) return;
    std::vector<std::string> hints = course->VisibleHints();
    std::string hint = hints.empty() ? "" : hints.back();
    double now = engine_.time().time();
    if (hint != hint_) {
      hint_ = hint;
      since_ = now;
    }
    bool read = now - since_ >= kReadingSeconds;
    if (hint == "start" && read)
      Click("StartTraining");
    else if (hint == "one" && read)
      Click("secondStepClick");
    else if (hint == "two")
      buttons_.Hold("AccelButton", true);
    else if (hint == "three")
      TakeOff(*plane, read);
    else if (hint == "four" && read)
      Click("StepFiveClick");
    else if (hint == "five" && read)
      Click("StepShootClick");
    else if (hint.empty() && !plane->catapult)
      buttons_.Hold("rightFireButton", !course->fire && course->k == 0);
    else if (hint == "six" && read)
      Click("StepSevenClick");
    else if (hint == "seven" && read)
      Click("StepEightClick");
    else if (hint == "eight" && read)
      Click("CatapultButton");
    else if (hint == "nine" && read)
      Click("ParachuteButton");
    else if (hint == "end" && read)
      Click("LoadAuthorization");
    if (hint != "two" && hint != "three") buttons_.Hold("AccelButton", false);
    if (hint != "three") buttons_.Hold("UpButton", false);
    if (!hint.empty()) buttons_.Hold("rightFireButton", false);
  }

 private:
  // Rolls, lifts the nose at speed and climbs; once high enough, goes on.
  void TakeOff(Plane& plane, bool read) {
    // A fresh press gives thrust again after a respawn.
    engine::Button* accel = buttons_.Named("AccelButton");
    buttons_.Hold("AccelButton", !(accel && accel->pressed() && plane.flight.acceleration <= 0));
    float rotation = engine::NormalizeAngle(plane.transform().rotation());
    buttons_.Hold("UpButton", plane.flight.speed >= kLiftSpeed && rotation < kClimbAngle);
    if (read && plane.transform().position().y >= kCruiseHeight) Click("StepFourClick");
  }

  void Click(const std::string& name) { engine_.ui().Click(name); }

  engine::Engine& engine_;
  BotButtons buttons_;
  std::string hint_;
  double since_ = 0;
};

}  // namespace

std::function<void()> MakeTrainingBot(engine::Engine& engine) {
  auto bot = std::make_shared<TrainingBot>(engine);
  return [bot] { bot->Tick(); };
}

}  // namespace game

#pragma once
// The screen side of an ejected pilot, found by the fixed object names: the
// follow camera, the plane's and the pilot's control panels, the parachute
// button, the run and jump buttons with their pressed overlays. The run
// buttons always show their overlays and set `buttonUp`; what else a button
// does is the pilot's. Listeners go when Unbind() runs (the pilot's removal).

#include "engine/core/ref.h"
#include "engine/ui/selectable.h"

#include <functional>
#include <utility>
#include <vector>

namespace engine {
class FollowCamera;
class GameObject;
class Scene;
class Transform;
}  // namespace engine

namespace game {

struct PilotMotion;

class PilotControls {
 public:
  struct Actions {
    std::function<void(float direction)> run;  // a run button went down: +1 right, -1 left
    std::function<void()> stop;                // a run button came up
    std::function<void()> parachute;
    std::function<void()> jump;  // none: the jump button does nothing
  };

  // Points the camera at `pilot`, swaps the plane's panel for the pilot's,
  // shows the parachute button, wires the buttons and hides the overlays.
  void Bind(engine::Scene& scene, const engine::LifeToken& owner, engine::Transform& pilot,
            PilotMotion& motion, Actions actions);
  void Unbind();

  // The pilot is gone: the camera goes back to `plane` and the pilot's panel hides.
  void ReturnTo(engine::Transform* plane);
  void HideParachuteButton();
  void ShowJumpOverlay(bool shown);
  // The jump and run overlays together.
  void ShowOverlays(bool shown);

 private:
  void Listen(engine::Button* button, bool press, std::function<void()> fn);

  std::shared_ptr<const engine::Lifetime> owner_;
  engine::Ref<engine::FollowCamera> camera_;
  engine::Ref<engine::GameObject> pilotPanel_, parachuteButton_;
  engine::Ref<engine::GameObject> clickJump_, clickLeft_, clickRight_;
  std::vector<std::pair<engine::Ref<engine::Button>, engine::ListenerId>> listeners_;
};

}  // namespace game

/*
 * Connects the on-screen buttons to an ejected pilot and swaps the control panels. Bind() looks
 * the objects up by name once and keeps references that the other methods reuse. Presses run
 * through guarded listeners, which change PilotMotion directly and call the pilot's actions.
 * Bind() adds to the listener list without clearing it, so Unbind() has to come before another
 * Bind().
 */
#include "game/battle/pilot_controls.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/render/camera.h"
#include "game/battle/pilot_motion.h"
#include "game/battle/scene_lookup.h"

namespace game {

void PilotControls::Bind(engine::Scene& scene, const engine::LifeToken& owner,
                         engine::Transform& pilot, PilotMotion& motion, Actions actions) {
  // Set before the wiring below, because Listen() copies the token into each listener.
  owner_ = owner;
  camera_ = FindComponent<engine::FollowCamera>(scene, "Camera");
  if (camera_) camera_->Follow = &pilot;
  // The C of Control in this name is a Cyrillic letter; retyped in Latin it would be a different
  // name and the lookup would miss.
  pilotPanel_ = FindObject(scene, "CatapultСontrolMode");
  parachuteButton_ = FindObject(scene, "ParachuteButton");
  clickJump_ = FindObject(scene, "ClickJumpButton");
  clickLeft_ = FindObject(scene, "ClickLeftButton");
  clickRight_ = FindObject(scene, "ClickRightButton");
  SetPanelShown(parachuteButton_, true);
  if (engine::GameObject* flightPanel = FindObject(scene, "FlightControlMode"))
    flightPanel->SetActive(false);
  SetPanelShown(pilotPanel_, true);

  struct Run {
    const char* button;
    float direction;
    engine::Ref<engine::GameObject>* overlay;
  };
  // Each listener copies its Run, but the overlay pointer leads into this object and motion is
  // held by reference, so both must stay in place while the listeners can fire.
  for (Run run : {Run{"RightButton", 1, &clickRight_}, Run{"LeftButton", -1, &clickLeft_}}) {
    auto* b = FindComponent<engine::Button>(scene, run.button);
    Listen(b, true, [run, &motion, go = actions.run] {
      if (go) go(run.direction);
      SetActive(*run.overlay, true);
      motion.buttonUp = false;
    });
    // Letting go of either button counts as released, even while the other is still held.
    Listen(b, false, [run, &motion, stop = actions.stop] {
      if (stop) stop();
      SetActive(*run.overlay, false);
      motion.buttonUp = true;
    });
  }
  // Calling an empty std::function throws, so optional actions are wired only when set.
  if (actions.parachute)
    Listen(FindComponent<engine::Button>(scene, "ParachuteButton"), true, actions.parachute);
  if (actions.jump) {
    auto* jump = FindComponent<engine::Button>(scene, "JumpButton");
    Listen(jump, true, actions.jump);
    // Only the release is handled here; showing the overlay on a press is left to the jump action,
    // which knows whether the jump happened.
    Listen(jump, false, [this] { ShowJumpOverlay(false); });
  }
  ShowOverlays(false);
}

void PilotControls::Listen(engine::Button* button, bool press, std::function<void()> fn) {
  if (!button) return;
  // The shared token outlives the pilot, so a late press can still read it and finds it no longer
  // alive. A null token also blocks the call.
  auto guarded = [owner = owner_, fn = std::move(fn)] {
    if (owner && owner->alive) fn();
  };
  engine::ListenerId id =
      press ? button->AddPressListener(guarded) : button->AddReleaseListener(guarded);
  listeners_.emplace_back(button, id);
}

void PilotControls::Unbind() {
  // Buttons may have gone before the pilot, so each reference is checked. Clearing the list makes
  // a second call harmless.
  for (auto& [button, id] : listeners_)
    if (engine::Button* b = button.get()) b->RemoveListener(id);
  listeners_.clear();
}

// With no plane the camera keeps its target, but the panel still hides. The flight panel that
// Bind() hid is not shown again here.
void PilotControls::ReturnTo(engine::Transform* plane) {
  if (camera_ && plane) camera_->Follow = plane;
  SetPanelShown(pilotPanel_, false);
}

void PilotControls::HideParachuteButton() {
  SetPanelShown(parachuteButton_, false);
}

void PilotControls::ShowJumpOverlay(bool shown) {
  SetActive(clickJump_, shown);
}

void PilotControls::ShowOverlays(bool shown) {
  SetActive(clickJump_, shown);
  SetActive(clickLeft_, shown);
  SetActive(clickRight_, shown);
}

}  // namespace game

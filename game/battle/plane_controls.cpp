/*
 * Finds the touch controls by name and turns their presses into changes of the flight model and
 * the gun. Bind comes first: it stores the life token, the model and the actions that the
 * listeners use later. After that the down and eject buttons are switched by adding and removing
 * their listeners, with the icon's opacity following, while up, accelerator and fire stay wired.
 */
#include "game/battle/plane_controls.h"

#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "game/battle/flight_model.h"
#include "game/battle/plane_gun.h"
#include "game/battle/scene_lookup.h"

namespace game {
namespace {
constexpr float kDimmed = 0.4f;
// PlaneAutopilot::Fly compares the acceleration with the same 3 to notice a press that has lost
// its thrust, so the two change together.
constexpr float kPressThrust = 3;
}  // namespace

// The token is copied into the listener, so the check still works after the component is
// destroyed, when the captured `this` or gun would dangle. It takes owner_ as it is now, so Bind
// must set owner_ before wiring anything.
std::function<void()> PlaneControls::Guarded(std::function<void()> fn) const {
  return [owner = owner_, fn = std::move(fn)] {
    if (owner && owner->alive) fn();
  };
}

void PlaneControls::Bind(engine::Scene& scene, const engine::LifeToken& owner, FlightModel& model,
                         PlaneGun& gun, Actions actions) {
  owner_ = owner;
  model_ = &model;
  actions_ = std::move(actions);
  up_ = FindComponent<engine::Button>(scene, "UpButton");
  down_ = FindComponent<engine::Button>(scene, "DownButton");
  accel_ = FindComponent<engine::Button>(scene, "AccelButton");
  downIcon_ = FindComponent<engine::Graphic>(scene, "IconPlane_downButton");
  if (actions_.eject) {
    catapult_ = FindComponent<engine::Button>(scene, "CatapultButton");
    catapultIcon_ = FindComponent<engine::Graphic>(scene, "catapult_Icon");
  }
  clickUp_ = FindObject(scene, "ClickUpButton");
  clickDown_ = FindObject(scene, "ClickDownButton");
  clickAccel_ = FindObject(scene, "ClickAccelButton");
  rightFire_ = FindObject(scene, "rightFireButton");
  leftFire_ = FindObject(scene, "leftFireButton");
  leftFireFlash_ = FindComponent<engine::Animator>(scene, "LeftClickFireButton");
  rightFireFlash_ = FindComponent<engine::Animator>(scene, "RightClickFireButton");

  // Hiding before showing clears what was left on the eject button, so it ends up with one
  // listener; the down button stays off until EnableDownButton.
  HideCatapultButton();
  DisableDownButton();
  ShowCatapultButton();
  if (engine::Button* b = up_.get()) {
    b->AddPressListener(Guarded([this] {
      model_->MovY = 1;
      SetActive(clickUp_, true);
    }));
    b->AddReleaseListener(Guarded([this] {
      model_->MovY = 0;
      SetActive(clickUp_, false);
    }));
  }
  if (engine::Button* b = accel_.get()) {
    b->AddPressListener(Guarded([this] {
      model_->acceleration = kPressThrust;
      model_->AccelButton = true;
      SetActive(clickAccel_, true);
      if (actions_.accelPressed) actions_.accelPressed();
    }));
    b->AddReleaseListener(Guarded([this] {
      model_->AccelButton = false;
      SetActive(clickAccel_, false);
    }));
  }
  for (const char* name : {"rightFireButton", "leftFireButton"})
    if (auto* b = FindComponent<engine::Button>(scene, name)) {
      // Both buttons share one flag, so letting go of either stops the gun.
      b->AddPressListener(Guarded([&gun] { gun.fire = true; }));
      b->AddReleaseListener(Guarded([&gun] { gun.fire = false; }));
    }
}

void PlaneControls::DisableDownButton() {
  if (engine::Graphic* g = downIcon_.get()) g->SetOpacity(kDimmed);
  if (engine::Button* b = down_.get()) b->RemoveAllListeners();
}

// A second call without DisableDownButton in between adds another pair of listeners, which only
// set the same values again.
void PlaneControls::EnableDownButton() {
  if (engine::Graphic* g = downIcon_.get()) g->SetOpacity(1);
  engine::Button* b = down_.get();
  if (!b) return;
  b->AddReleaseListener(Guarded([this] {
    model_->MovY = 0;
    SetActive(clickDown_, false);
  }));
  b->AddPressListener(Guarded([this] {
    model_->MovY = -1;
    SetActive(clickDown_, true);
  }));
}

void PlaneControls::HideCatapultButton() {
  if (engine::Graphic* g = catapultIcon_.get()) g->SetOpacity(kDimmed);
  if (engine::Button* b = catapult_.get()) b->RemoveAllListeners();
}

void PlaneControls::ShowCatapultButton() {
  if (engine::Graphic* g = catapultIcon_.get()) g->SetOpacity(1);
  // catapult_ is looked up only when there is an eject action, so the function wrapped here is not
  // empty.
  if (engine::Button* b = catapult_.get()) b->AddPressListener(Guarded(actions_.eject));
}

void PlaneControls::HideOverlays() {
  SetActive(clickAccel_, false);
  SetActive(clickDown_, false);
  SetActive(clickUp_, false);
}

void PlaneControls::FlashFireOverlays() {
  for (auto* a : {leftFireFlash_.get(), rightFireFlash_.get()})
    if (a) a->SetTrigger("fire");
}

void PlaneControls::ApplyFireButtonSide(std::string_view side) {
  if (side == "left") {
    SetActive(leftFire_, true);
    SetActive(rightFire_, false);
  } else if (side == "right") {
    SetActive(leftFire_, false);
    SetActive(rightFire_, true);
  } else if (side == "both") {
    SetActive(leftFire_, true);
    SetActive(rightFire_, true);
  }
}

}  // namespace game

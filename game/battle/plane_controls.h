#pragma once
// The on-screen controls of a player-flown plane, found by their object
// names: up, down, accelerator, the two fire buttons, the eject button, the
// icons whose opacity shows whether down and eject are enabled, and the
// pressed-state overlays. Listeners change the plane's flight model and gun
// directly; they do nothing once the owning component is gone.

#include "engine/core/ref.h"

#include <functional>
#include <string>
#include <string_view>

namespace engine {
class Animator;
class Button;
class GameObject;
class Graphic;
class Scene;
}  // namespace engine

namespace game {

struct FlightModel;
struct PlaneGun;

class PlaneControls {
 public:
  struct Actions {
    std::function<void()> accelPressed;  // after the model took the press
    std::function<void()> eject;         // the plane's eject button
  };

  // Looks the controls up (shown or hidden) and wires up, accelerator and
  // fire. Without an `eject` action the eject button and its icon are left
  // alone: enabling and disabling them does nothing.
  void Bind(engine::Scene& scene, const engine::LifeToken& owner, FlightModel& model, PlaneGun& gun,
            Actions actions);

  void DisableDownButton();
  void EnableDownButton();
  void HideCatapultButton();
  void ShowCatapultButton();
  // The accelerator, down and up overlays.
  void HideOverlays();
  void FlashFireOverlays();
  // "left", "right" or "both"; anything else leaves the buttons as placed.
  void ApplyFireButtonSide(std::string_view side);

 private:
  std::function<void()> Guarded(std::function<void()> fn) const;

  std::shared_ptr<const engine::Lifetime> owner_;
  FlightModel* model_ = nullptr;
  Actions actions_;
  engine::Ref<engine::Button> up_, down_, accel_, catapult_;
  engine::Ref<engine::GameObject> rightFire_, leftFire_, clickUp_, clickDown_, clickAccel_;
  engine::Ref<engine::Graphic> downIcon_, catapultIcon_;
  engine::Ref<engine::Animator> leftFireFlash_, rightFireFlash_;
};

}  // namespace game

/*
 * Forwards a component's conveniences to its owner, scene and engine, and turns changes of the
 * enabled flag into hook calls. The accessors dereference the owner, so they need an attached
 * component; SetEnabled also works before that.
 */
#include "engine/core/component.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/hook_call.h"
#include "engine/core/scene.h"
#include "engine/core/task.h"

namespace engine {

Transform& Component::transform() const {
  return owner_->transform();
}
Scene& Component::scene() const {
  return owner_->scene();
}
Engine& Component::engine() const {
  return owner_->scene().engine();
}

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // The flag is already stored, but no hook runs while the component is unattached, inactive or
  // not yet awakened.
  if (!owner_ || !owner_->activeInHierarchy() || !awakened_) return;
  if (enabled && !enabledCalled_) {
    // Set before the hook runs, so a nested SetEnabled(false) inside OnEnable still gets its
    // matching OnDisable.
    enabledCalled_ = true;
    CallHook(*this, "OnEnable", [&] { OnEnable(); });
  } else if (!enabled && enabledCalled_) {
    enabledCalled_ = false;
    CallHook(*this, "OnDisable", [&] { OnDisable(); });
  }
  // Tested again because the hook may have disabled the component or deactivated its object.
  if (enabled_ && owner_->activeInHierarchy()) owner_->scene().frameHooks().QueueStart(*this);
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && owner_->activeInHierarchy();
}

float Component::deltaTime() const {
  return engine().time().deltaTime();
}

GameObject* Component::Find(std::string_view name) const {
  return engine().Find(name);
}

GameObject& Component::Instantiate(std::string_view templateName, Vec3 position,
                                   float rotation) const {
  return scene().Instantiate(templateName, position, rotation);
}

void Component::Destroy(GameObject& object, float delay) const {
  object.scene().Destroy(object, delay);
}

TaskId Component::StartTask(Task task) {
  return engine().tasks().Start(*this, std::move(task));
}
void Component::StopTask(TaskId id) {
  engine().tasks().Stop(id);
}
void Component::StopAllTasks() {
  engine().tasks().StopAll(*this);
}

}  // namespace engine

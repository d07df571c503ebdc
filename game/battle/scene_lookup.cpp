/*
 * Finds scene objects by name and shows or hides them while tolerating absent ones: a failed
 * lookup is logged and gives null, and the switches skip a reference that resolves to nothing.
 */
#include "game/battle/scene_lookup.h"

#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace game {

engine::GameObject* FindObject(engine::Scene& scene, std::string_view name) {
  engine::GameObject* o = scene.FindAny(name);
  if (!o) engine::log::Error("scene \"{}\" has no object \"{}\"", scene.name(), name);
  return o;
}

void LogMissingComponent(std::string_view name, std::string_view type) {
  engine::log::Error("object \"{}\" has no {}", name, type);
}

void SetActive(const engine::Ref<engine::GameObject>& object, bool active) {
  if (engine::GameObject* o = object.get()) o->SetActive(active);
}

void ShowOnly(const std::vector<engine::Ref<engine::GameObject>>& list, int index) {
  // An index outside the list, such as -1, switches every object off.
  for (size_t i = 0; i < list.size(); ++i) SetActive(list[i], static_cast<int>(i) == index);
}

void SetPanelShown(const engine::Ref<engine::GameObject>& panel, bool shown) {
  engine::GameObject* o = panel.get();
  if (!o) return;
  // The y and z scale are kept, while x comes back as 1 whatever it was before hiding.
  engine::Vec3 s = o->transform().localScale();
  o->transform().SetLocalScale({shown ? 1.0f : 0.0f, s.y, s.z});
}

}  // namespace game

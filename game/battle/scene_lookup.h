#pragma once
// Scene objects the battle scenes find by their fixed names. Controls and
// panels are looked up whether shown or hidden; a missing one is a scene
// error, logged once at lookup, and the caller goes on without it.

#include "engine/core/ref.h"

#include <string_view>
#include <vector>

namespace engine {
class GameObject;
class Scene;
}  // namespace engine

namespace game {

engine::GameObject* FindObject(engine::Scene& scene, std::string_view name);

template <class T>
T* FindComponent(engine::Scene& scene, std::string_view name);

void SetActive(const engine::Ref<engine::GameObject>& object, bool active);
// Switches on the object at `index` (a skin of a list, say) and every other one off.
void ShowOnly(const std::vector<engine::Ref<engine::GameObject>>& list, int index);

// Horizontal scale 1 shows a panel, 0 hides it (and its controls).
void SetPanelShown(const engine::Ref<engine::GameObject>& panel, bool shown);

void LogMissingComponent(std::string_view name, std::string_view type);

}  // namespace game

#include "engine/core/game_object.h"

namespace game {

template <class T>
T* FindComponent(engine::Scene& scene, std::string_view name) {
  engine::GameObject* o = FindObject(scene, name);
  if (!o) return nullptr;
  T* c = o->GetComponent<T>();
  if (!c) {
    if constexpr (requires { T::kTypeName; })
      LogMissingComponent(name, T::kTypeName);
    else
      LogMissingComponent(name, "the expected component");
  }
  return c;
}

}  // namespace game

#pragma once
// Scene files -> objects. A scene file lists objects (name, tag, layer,
// transform, UI rectangle, components with their field values, children) and
// templates; "include" pulls in shared template files. Every field value is
// checked against the component's field declarations: an unknown field, a
// wrong type or a dangling reference fails the load with a message naming it.

#include <memory>
#include <string>
#include <string_view>

namespace engine {

class Engine;
class GameObject;
class Scene;
struct Vec3;

// Builds the scene at `path` (relative to the assets folder). On failure
// returns null and sets `error` to one line naming the file and the fault.
std::unique_ptr<Scene> LoadSceneFile(Engine& engine, int buildIndex, const std::string& path,
                                     std::string& error);

// The same from the file's text, already read (background loads).
std::unique_ptr<Scene> LoadSceneText(Engine& engine, int buildIndex, const std::string& path,
                                     const std::string& text, std::string& error);

// Builds a template into `scene`; hooks run at once. Throws
// std::invalid_argument for an unknown template.
GameObject& InstantiateTemplate(Scene& scene, std::string_view name, Vec3 position, float rotation,
                                GameObject* parent);

}  // namespace engine

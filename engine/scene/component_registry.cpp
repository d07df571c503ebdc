/*
 * Maps type names to factories so that components can be created from text.
 * RegisterEngineComponents fills the map, after which Create and Names read it. The Engine
 * constructor does the filling, before Init loads any data.
 */
#include "engine/scene/component_registry.h"

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/nav/destination_setter.h"
#include "engine/nav/path_agent.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/camera.h"
#include "engine/render/line_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/trail_renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

namespace engine {

// Each call runs the factory again and passes ownership of its result to the caller.
std::unique_ptr<Component> ComponentRegistry::Create(std::string_view name) const {
  auto it = factories_.find(name);
  return it == factories_.end() ? nullptr : it->second();
}

// The names come out sorted, because the map keeps its keys in order.
std::vector<std::string> ComponentRegistry::Names() const {
  std::vector<std::string> out;
  for (auto& [name, f] : factories_) out.push_back(name);
  return out;
}

// Each key is the type's own kTypeName, so renaming that constant changes the name Create accepts.
// Registering a name twice keeps the later factory. A new engine type needs a line here, or Create
// returns null for its name unless other code registers it.
void RegisterEngineComponents(ComponentRegistry& r) {
  r.Register<Rigidbody2D>();
  r.Register<BoxCollider2D>();
  r.Register<CircleCollider2D>();
  r.Register<CapsuleCollider2D>();
  r.Register<PolygonCollider2D>();
  r.Register<EdgeCollider2D>();
  r.Register<Camera>();
  r.Register<FollowCamera>();
  r.Register<ViewBackdrop>();
  r.Register<SpriteRenderer>();
  r.Register<TrailRenderer>();
  r.Register<LineRenderer>();
  r.Register<ParticleSystem>();
  r.Register<Animator>();
  r.Register<AudioSource>();
  r.Register<PathAgent>();
  r.Register<DestinationSetter>();
  r.Register<RectTransform>();
  r.Register<HorizontalLayout>();
  r.Register<VerticalLayout>();
  r.Register<Canvas>();
  r.Register<CanvasGroup>();
  r.Register<Image>();
  r.Register<Text>();
  r.Register<Button>();
  r.Register<Slider>();
  r.Register<InputField>();
  r.Register<ScrollRect>();
}

}  // namespace engine

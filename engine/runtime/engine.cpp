/*
 * Owns the engine's services and drives them through one frame at a time. Init loads the project
 * data, then RunFrame takes input, runs starts and fixed steps, updates, draws and finally applies
 * scene changes. Hooks go to the persistent scene first and then to the active one, if there is
 * one. FixedStep also turns physics contacts into trigger calls on components. Unloading the
 * scenes ends this cycle, because the frame and lookup methods dereference the scene pointers.
 */
#include "engine/core/engine.h"

#include "engine/anim/animator.h"
#include "engine/audio/audio.h"
#include "engine/core/game_object.h"
#include "engine/core/hook_call.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/device/credential_store.h"
#include "engine/device/device.h"
#include "engine/device/locale.h"
#include "engine/device/prefs.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/renderer.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/project.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/string_table.h"
#include "engine/ui/input.h"
#include "engine/ui/ui.h"

namespace engine {

// Later initialisers read options_ because the parameter has been moved from. Members are
// initialised in the order of their declaration, so options_ must be declared before the members
// that use it.
Engine::Engine(EngineOptions options)
    : options_(std::move(options)),
      random_(options_.seed),
      registry_(std::make_unique<ComponentRegistry>()),
      project_(std::make_unique<Project>()),
      physics_(std::make_unique<PhysicsWorld>()),
      input_(std::make_unique<Input>()),
      ui_(std::make_unique<Ui>(*this)),
      animation_(std::make_unique<Animation>()),
      audio_(std::make_unique<Audio>(*this, options_.headless)),
      renderer_(std::make_unique<Renderer>(*this, options_.headless, options_.windowWidth,
                                           options_.windowHeight)),
      prefs_(std::make_unique<Prefs>(options_.prefsDir)),
      credentials_(std::make_unique<CredentialStore>(options_.prefsDir)),
      locale_(std::make_unique<Locale>(options_.locale.empty() ? std::nullopt
                                                               : std::optional(options_.locale))),
      strings_(std::make_unique<StringTable>()),
      device_(std::make_unique<Device>(options_.headless)),
      persistent_(std::make_unique<Scene>(*this, "DontDestroyOnLoad", -1)),
      scenes_(std::make_unique<SceneManager>(*this)) {
  RegisterEngineComponents(*registry_);
}

Engine::~Engine() {
  // Scenes go before the services their components use.
  UnloadScenes();
}

// Both scene pointers are null afterwards. Tasks are cleared last, so those queued while the
// scenes are torn down go too.
void Engine::UnloadScenes() {
  Log::Scope scope(log_);
  scenes_.reset();
  persistent_.reset();
  tasks_.Clear();
}

// The project comes first because the layer pairs and gravity are read from it. A failed project
// or bindings load returns false at once and leaves the later steps undone; the result of loading
// the texts is not checked.
bool Engine::Init(std::string& error) {
  Log::Scope scope(log_);
  if (!project_->Load(options_.assetsDir + "/project.json", error)) return false;
  for (auto [a, b] : project_->ignoredLayerPairs()) physics_->SetLayersCollide(a, b, false);
  physics_->SetGravity(project_->gravity());
  if (!ui_->LoadBindings(options_.assetsDir + "/input/bindings.json", error)) return false;
  strings_->Load(options_.assetsDir + "/text");
  return true;
}

Scene& Engine::activeScene() {
  return scenes_->hasActive() ? scenes_->active() : *persistent_;
}

// The whole hierarchy moves, not just the given object: a grandchild takes its parent and
// grandparent with it.
void Engine::DontDestroyOnLoad(GameObject& object) {
  GameObject* root = &object;
  while (root->parent()) root = root->parent();
  root->scene().MoveTo(*root, *persistent_);
}

// An object in the active scene hides a persistent one of the same name.
GameObject* Engine::Find(std::string_view name) {
  if (scenes_->hasActive())
    if (GameObject* o = scenes_->active().Find(name)) return o;
  return persistent_->Find(name);
}

// The counts are taken before each loop, so with three objects a fourth added by a hook waits for
// the next call. The second size test stops the loop if a hook shrinks the list.
template <class F>
void Engine::ForEachComponent(const char* hook, F&& f) {
  Scene* scenes[2] = {persistent_.get(), scenes_->hasActive() ? &scenes_->active() : nullptr};
  for (Scene* scene : scenes) {
    if (!scene) continue;
    const auto& objects = scene->objects();
    for (size_t i = 0, n = objects.size(); i < n && i < objects.size(); ++i) {
      GameObject& o = *objects[i];
      if (!o.activeInHierarchy() || o.destroyed()) continue;
      const auto& comps = o.components();
      for (size_t k = 0, m = comps.size(); k < m && k < comps.size(); ++k) {
        Component& c = *comps[k];
        // The hierarchy is tested again for each component, since a hook on an earlier one may
        // have deactivated the object.
        if (!c.enabled_ || !c.started_ || !o.activeInHierarchy()) continue;
        CallHook(c, hook, [&] { f(c); });
      }
    }
  }
}

void Engine::RunStarts() {
  persistent_->frameHooks().RunStarts();
  if (scenes_->hasActive()) scenes_->active().frameHooks().RunStarts();
}

void Engine::RunHook(FrameHook hook) {
  persistent_->frameHooks().Run(hook);
  if (scenes_->hasActive()) scenes_->active().frameHooks().Run(hook);
}

namespace {
// A collider on a child object also reports to the object that holds its rigidbody. When both are
// the same object the second slot stays null, so its components hear the contact once.
void DeliverTrigger(Collider2D& self, Collider2D& other) {
  GameObject* targets[2] = {&self.gameObject(), nullptr};
  if (Rigidbody2D* rb = self.attachedRigidbody(); rb && &rb->gameObject() != targets[0])
    targets[1] = &rb->gameObject();
  for (GameObject* o : targets) {
    if (!o) continue;
    for (size_t k = 0; k < o->components().size(); ++k) {
      Component& c = *o->components()[k];
      if (!c.isActiveAndEnabled()) continue;
      CallHook(c, "OnTriggerEnter2D", [&] { c.OnTriggerEnter2D(other); });
    }
  }
}
}  // namespace

// Contacts are delivered after the physics step, while the clock still reports a fixed step. Each
// pointer is read again before the second delivery, because the first may have run code that
// removed or disabled either collider. The closing RunStarts lets components added during this
// step start before the next one.
void Engine::FixedStep() {
  time_.SetInFixedStep(true);
  RunHook(FrameHook::FixedUpdate);
  physics_->Step(Time::kFixedDeltaTime);
  for (auto& e : physics_->TakeTriggerEvents()) {
    // The object created first hears of the contact first.
    if (e.a && e.b && e.b->gameObject().creationIndex() < e.a->gameObject().creationIndex())
      std::swap(e.a, e.b);
    if (Collider2D* a = e.a.get(); a && e.b && a->isActiveAndEnabled()) DeliverTrigger(*a, *e.b);
    if (Collider2D* b = e.b.get(); b && e.a && b->isActiveAndEnabled()) DeliverTrigger(*b, *e.a);
  }
  time_.SetInFixedStep(false);
  RunStarts();
}

// The unspent fixed time belongs to the state: without it, a restored run could take a different
// number of physics steps in its next frame.
ClockState Engine::clock() const {
  return {time_.time(), time_.frameCount(), fixedAccumulator_, random_.state()};
}

void Engine::RestoreClock(const ClockState& state) {
  time_.Restore(state.time, state.frames);
  fixedAccumulator_ = state.fixedAccumulator;
  random_.Restore(state.random);
}

void Engine::RunFrame(float dt, bool render) {
  Log::Scope scope(log_);
  time_.BeginFrame(dt);
  mainLoop_.Drain();
  ui_->BeginInputStage();
  if (onInput) onInput();
  ui_->ProcessInput(*input_);
  ui_->EndInputStage(*input_);
  RunStarts();

  fixedAccumulator_ += dt;
  int steps = 0;
  // The small tolerance counts a sum that rounding left just short of a full step. If a step were
  // 0.02, an accumulated 0.05 would run two steps and carry 0.01 into the next frame.
  while (fixedAccumulator_ + 1e-7 >= Time::kFixedDeltaTime && steps < kMaxFixedStepsPerFrame) {
    FixedStep();
    fixedAccumulator_ -= Time::kFixedDeltaTime;
    ++steps;
  }
  // A long stall is dropped rather than caught up step by step.
  if (fixedAccumulator_ > Time::kFixedDeltaTime) fixedAccumulator_ = 0;

  RunHook(FrameHook::Update);
  tasks_.ResumeDue();
  animation_->Update(dt);
  RunHook(FrameHook::LateUpdate);
  if (render) renderer_->DrawFrame();
  // Removals wait until the hooks and drawing are done with the scenes' objects.
  persistent_->ProcessRemovals(time_.time());
  if (scenes_->hasActive()) scenes_->active().ProcessRemovals(time_.time());
  if (onAfterFrame) onAfterFrame();
  prefs_->SaveIfChanged();
  input_->EndFrame();
  // Scene changes come last, after everything in this frame that uses the active scene.
  scenes_->ApplyPending();
}

void Engine::SetPaused(bool paused) {
  Log::Scope scope(log_);
  ForEachComponent("OnApplicationPause", [paused](Component& c) { c.OnApplicationPause(paused); });
}

// Preferences are saved after the hooks, so values changed while quitting are kept.
void Engine::NotifyQuit() {
  Log::Scope scope(log_);
  ForEachComponent("OnApplicationQuit", [](Component& c) { c.OnApplicationQuit(); });
  prefs_->SaveIfChanged();
}

}  // namespace engine

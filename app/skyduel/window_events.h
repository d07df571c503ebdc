#pragma once
// Window events -> the engine: keys by name, mouse and fingers as pointers,
// gamepad buttons as "Pad..." keys, focus as pause, close as quit.

union SDL_Event;

namespace engine {
class Engine;
class Input;
}  // namespace engine

namespace app {

class WindowEvents {
 public:
  WindowEvents();
  ~WindowEvents();
  // Drains the window's event queue into `input` (the engine's own, or
  // the replay viewer's while a replay plays).
  void Poll(engine::Engine& engine, engine::Input& input);

 private:
  void Handle(engine::Engine& engine, engine::Input& in, const SDL_Event& e);
  struct Pads;
  Pads* pads_;
};

}  // namespace app

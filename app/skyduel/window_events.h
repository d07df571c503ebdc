#pragma once
// Window events -> the engine: keys by name, mouse and fingers as pointers,
// gamepad buttons as "Pad..." keys, focus as pause, close as quit.

union SDL_Event;

namespace engine {
class Engine;
}

namespace app {

class WindowEvents {
 public:
  WindowEvents();
  ~WindowEvents();
  // Drains the window's event queue into the engine's input.
  void Poll(engine::Engine& engine);

 private:
  void Handle(engine::Engine& engine, const SDL_Event& e);
  struct Pads;
  Pads* pads_;
};

}  // namespace app

/*
 * Poll empties SDL's queue, and Handle turns an event into calls on the Input it was given, or on
 * the engine itself for quit, pause and resize. Pointer positions leave here in renderer pixels,
 * whatever unit SDL delivered them in. Pads holds what must survive between events: the open
 * controllers, the fingers now down and the axis directions that count as pressed. Finger moves
 * and lifts, and axis changes, are resolved against that state, so the order of events matters.
 */
#include "app/skyduel/window_events.h"

#include "engine/core/engine.h"
#include "engine/render/renderer.h"
#include "engine/ui/input.h"

#include <SDL.h>

#include <map>
#include <string>

namespace app {

struct WindowEvents::Pads {
  // Keyed by instance id, the id a removal event carries; the value is a handle owned here until
  // closed.
  std::map<SDL_JoystickID, SDL_GameController*> open;
  std::map<SDL_FingerID, int> fingers;
  // Starts at 1 because the mouse reports as pointer 0; a new touch takes the next number, even if
  // SDL reuses its finger id.
  int nextFinger = 1;
  std::map<std::string, bool> axisHeld;
};

WindowEvents::WindowEvents() : pads_(new Pads) {
  // Fingers are handled as fingers; no synthetic mouse from touch.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  // The reverse direction: a mouse click that also arrived as a finger would press twice.
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
}

// Defined here because Pads is complete only in this file, which delete needs.
WindowEvents::~WindowEvents() {
  for (auto& [id, pad] : pads_->open) SDL_GameControllerClose(pad);
  delete pads_;
}

namespace {

std::string PadButtonName(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return "PadA";
    case SDL_CONTROLLER_BUTTON_B:
      return "PadB";
    case SDL_CONTROLLER_BUTTON_X:
      return "PadX";
    case SDL_CONTROLLER_BUTTON_Y:
      return "PadY";
    case SDL_CONTROLLER_BUTTON_BACK:
      // The name SDL gives the keyboard's Escape key, so both reach the input as the same key.
      return "Escape";
    case SDL_CONTROLLER_BUTTON_START:
      return "PadStart";
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return "PadLB";
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return "PadRB";
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return "PadUp";
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return "PadDown";
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return "PadLeft";
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return "PadRight";
    default:
      return "Pad" + std::to_string(button);
  }
}

}  // namespace

void WindowEvents::Poll(engine::Engine& engine, engine::Input& input) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) Handle(engine, input, e);
}

void WindowEvents::Handle(engine::Engine& engine, engine::Input& in, const SDL_Event& e) {
  engine::Vec2 size = engine.renderer().screenSize();
  // Start at 1 so that toPixels has a non-zero divisor when there is no window. With a window 800
  // points wide and a 1600 pixel screen, x = 400 becomes 400 * 1600 / 800 = 800.
  int ww = 1, wh = 1;
  if (SDL_Window* w = engine.renderer().window()) SDL_GetWindowSize(w, &ww, &wh);
  // Mouse positions come in window points; the renderer draws in pixels.
  auto toPixels = [&](float x, float y) { return engine::Vec2{x * size.x / ww, y * size.y / wh}; };
  switch (e.type) {
    case SDL_QUIT:
      engine.Quit();
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        engine.renderer().OnWindowResized(e.window.data1, e.window.data2);
      else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        engine.SetPaused(true);
      else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
        engine.SetPaused(false);
      break;
    case SDL_KEYDOWN:
      // Auto-repeat is dropped, so a held key gives one KeyDown until it is released.
      if (!e.key.repeat) in.KeyDown(SDL_GetKeyName(e.key.keysym.sym));
      break;
    case SDL_KEYUP:
      in.KeyUp(SDL_GetKeyName(e.key.keysym.sym));
      break;
    case SDL_TEXTINPUT:
      in.AddText(e.text.text);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT)
        in.AddPointer({0, engine::PointerPhase::Down, toPixels(e.button.x, e.button.y)});
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT)
        in.AddPointer({0, engine::PointerPhase::Up, toPixels(e.button.x, e.button.y)});
      break;
    case SDL_MOUSEMOTION:
      in.AddPointer({0, engine::PointerPhase::Move, toPixels(e.motion.x, e.motion.y)});
      break;
    case SDL_MOUSEWHEEL:
      in.AddWheel(static_cast<float>(e.wheel.y));
      break;
    case SDL_FINGERDOWN: {
      // Finger positions come as fractions of the window, so they are multiplied by the pixel size
      // directly, without toPixels.
      int id = pads_->nextFinger++;
      pads_->fingers[e.tfinger.fingerId] = id;
      in.AddPointer({id, engine::PointerPhase::Down, {e.tfinger.x * size.x, e.tfinger.y * size.y}});
      break;
    }
    case SDL_FINGERMOTION:
      // A finger whose press was not recorded has no pointer id, and its motion is ignored.
      if (auto it = pads_->fingers.find(e.tfinger.fingerId); it != pads_->fingers.end())
        in.AddPointer(
            {it->second, engine::PointerPhase::Move, {e.tfinger.x * size.x, e.tfinger.y * size.y}});
      break;
    case SDL_FINGERUP:
      if (auto it = pads_->fingers.find(e.tfinger.fingerId); it != pads_->fingers.end()) {
        in.AddPointer(
            {it->second, engine::PointerPhase::Up, {e.tfinger.x * size.x, e.tfinger.y * size.y}});
        pads_->fingers.erase(it);
      }
      break;
    case SDL_CONTROLLERDEVICEADDED:
      // In this event `which` is a device index, but on removal it is an instance id, so the map
      // key is asked from the opened controller.
      if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which))
        pads_->open[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad))] = pad;
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (auto it = pads_->open.find(e.cdevice.which); it != pads_->open.end()) {
        SDL_GameControllerClose(it->second);
        pads_->open.erase(it);
      }
      break;
    case SDL_CONTROLLERBUTTONDOWN:
      in.KeyDown(PadButtonName(e.cbutton.button));
      break;
    case SDL_CONTROLLERBUTTONUP:
      in.KeyUp(PadButtonName(e.cbutton.button));
      break;
    case SDL_CONTROLLERAXISMOTION: {
      // Triggers and the left stick act as buttons past half travel.
      std::string names[2];
      // names[0] is the key for the negative side, names[1] for the positive. Triggers rest at 0
      // and have no negative side, so names[0] stays empty; other axes leave Handle at once.
      switch (e.caxis.axis) {
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
          names[1] = "PadRT";
          break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
          names[1] = "PadLT";
          break;
        case SDL_CONTROLLER_AXIS_LEFTY:
          names[0] = "PadUp";
          names[1] = "PadDown";
          break;
        case SDL_CONTROLLER_AXIS_LEFTX:
          names[0] = "PadLeft";
          names[1] = "PadRight";
          break;
        default:
          return;
      }
      // Axis values run from -32768 to 32767. Moving the left stick's Y from 0 to -20000 presses
      // PadUp, -18000 changes nothing, and 5000 releases it.
      bool held[2] = {e.caxis.value<-16000, e.caxis.value> 16000};
      for (int i = 0; i < 2; ++i) {
        if (names[i].empty()) continue;
        // A direction not seen before is inserted as false. Comparing with the last state sends a
        // key only on a crossing, not on each motion event.
        bool& was = pads_->axisHeld[names[i]];
        if (held[i] && !was) in.KeyDown(names[i]);
        if (!held[i] && was) in.KeyUp(names[i]);
        was = held[i];
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace app

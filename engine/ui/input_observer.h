#pragma once
// What a recorder hears of a frame's input: every press and release of a
// button that input makes (a finger, the mouse, a key binding, an input
// script, the autopilot), in order, and the frame's key events. A press
// made by a listener of another press is that press's doing, not input,
// and is not reported; neither is anything outside the input stage.

namespace engine {

class Button;
class Input;

enum class ButtonInput { Press, Release, Click };  // Click: let go over the button

class InputObserver {
 public:
  virtual ~InputObserver() = default;
  // A frame's input stage begins (before Engine::onInput).
  virtual void InputStageBegins() {}
  // `button` is about to hear `what`; its listeners run after this.
  virtual void ButtonInputBegins(const Button& button, ButtonInput what, int pointerId) = 0;
  // Its listeners have run.
  virtual void ButtonInputEnds() {}
  // The stage is over; `input` holds the frame's events.
  virtual void InputStageEnds(const Input& input) = 0;
};

}  // namespace engine

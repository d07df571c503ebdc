#pragma once
// Routes pointer, key and text input to the UI, draws every canvas, and
// presses named controls for key bindings, input scripts and the autopilot.

#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/ui/input_observer.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Button;
class Canvas;
class Engine;
class GameObject;
class Input;
class InputField;
class Renderer;
class Selectable;

class Ui {
 public:
  // Pointer ids of presses that come from no finger.
  static constexpr int kScriptPointer = 900;
  static constexpr int kBotPointer = 901;

  explicit Ui(Engine& engine) : engine_(engine) {}

  void AddCanvas(Canvas& c);
  void RemoveCanvas(Canvas& c);
  // Key (or gamepad button) name -> names of the buttons it presses.
  bool LoadBindings(const std::string& path, std::string& error);
  const std::map<std::string, std::vector<std::string>, std::less<>>& bindings() const {
    return bindings_;
  }

  // Routes the input's events; with `only`, pointers reach that canvas alone.
  void ProcessInput(const Input& input, const Canvas* only = nullptr);
  void Draw(Renderer& r);

  // Key bindings press their buttons (on by default). A replay turns them
  // off: it plays the presses they made.
  void SetKeyBindings(bool on) { keyBindings_ = on; }
  // Hears the input of every frame from now on; null stops it. The
  // observer must outlive its registration.
  void SetObserver(InputObserver* observer) { observer_ = observer; }
  // The frame loop's input stage.
  void BeginInputStage();
  void EndInputStage(const Input& input);

  // Reports one press or release to the observer for as long as the
  // button's listeners run.
  class ButtonInputScope {
   public:
    ButtonInputScope(Ui& ui, const Button& button, ButtonInput what, int pointerId);
    ~ButtonInputScope();
    ButtonInputScope(const ButtonInputScope&) = delete;
    ButtonInputScope& operator=(const ButtonInputScope&) = delete;

   private:
    Ui& ui_;
    bool reported_;
  };

  // Named controls. False when no active object of that name has the control.
  bool Press(std::string_view objectName, int pointerId = kScriptPointer);
  bool Release(std::string_view objectName, int pointerId = kScriptPointer);
  bool Click(std::string_view objectName);
  bool Type(std::string_view objectName, std::string_view text);

  InputField* focus() const { return focus_.get(); }
  void SetFocus(InputField* field);
  // The control under a window point, or null.
  Selectable* ControlAt(Vec2 screen) const;

 private:
  struct Hit {
    GameObject* object = nullptr;
    Canvas* canvas = nullptr;
  };
  Hit HitTest(Vec2 screen) const;
  void PointerDown(int id, Vec2 screen);
  void PointerMove(int id, Vec2 screen);
  void PointerUp(int id, Vec2 screen);
  void KeyDown(const std::string& key);
  void KeyUp(const std::string& key);
  void FocusNextField();
  std::vector<Canvas*> SortedCanvases() const;
  GameObject* FindControlObject(std::string_view name) const;

  struct Tracked {
    Ref<Selectable> target;
    Ref<Canvas> canvas;
    Vec2 down, last;
  };

  Engine& engine_;
  std::vector<Canvas*> canvases_;
  std::map<std::string, std::vector<std::string>, std::less<>> bindings_;
  std::map<int, Tracked> pointers_;
  std::map<std::string, std::vector<std::pair<std::string, int>>, std::less<>> keyPresses_;
  Ref<InputField> focus_;
  int nextKeyPointer_ = 1000;
  const Canvas* only_ = nullptr;  // while ProcessInput routes to one canvas
  bool keyBindings_ = true;
  InputObserver* observer_ = nullptr;
  bool inInputStage_ = false;
  int buttonDepth_ = 0;  // presses whose listeners are running
};

}  // namespace engine

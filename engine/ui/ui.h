#pragma once
// Routes pointer, key and text input to the UI, draws every canvas, and
// presses named controls for key bindings, input scripts and the autopilot.

#include "engine/core/math.h"
#include "engine/core/ref.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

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

  void ProcessInput(const Input& input);
  void Draw(Renderer& r);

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
};

}  // namespace engine

#pragma once
// The real bird patrol scene in this process, headless at the engine's
// 60 fps, with its own preferences. Tests press its named controls and move
// its objects directly to set a case up.

#include "engine/core/engine.h"
#include "engine/core/game_object.h"

#include <memory>
#include <string>

namespace birdstest {

class Arena {
 public:
  Arena();
  ~Arena();

  engine::Engine& engine() { return *engine_; }
  engine::GameObject* Find(const std::string& name);
  engine::GameObject& Object(const std::string& name);
  template <class T>
  T& Get(const std::string& object) {
    return *Object(object).GetComponent<T>();
  }
  double now() const;
  float frame() const { return 1.0f / static_cast<float>(engine_->targetFrameRate()); }

  void Frames(int n);
  void RunUntil(double seconds);
  void Press(const std::string& name);
  void Release(const std::string& name);
  // The plane in the air at (x, y), level, pointing right at full speed,
  // taken off.
  void Airborne(float x, float y);

 private:
  std::string dir_;
  std::unique_ptr<engine::Engine> engine_;
};

}  // namespace birdstest

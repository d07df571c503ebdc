#pragma once
// Keeps a PathAgent's destination on a target transform, which may move.
// List it before the agent on the same object, so the agent moves toward
// where the target is this frame.

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {

class PathAgent;

class DestinationSetter final : public Component {
 public:
  static constexpr std::string_view kTypeName = "DestinationSetter";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(FieldVisitor& v) override;
  void Start() override;
  void Update() override;

  Ref<Transform> target;  // none: the agent keeps its destination
  Ref<PathAgent> agent;   // found on the same object when not set

 private:
  void Apply();
};

}  // namespace engine

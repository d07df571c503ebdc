#pragma once
// The result screen's button that plays the match just played again: it
// can be pressed once the match is over and its results are stored, while
// the match is being recorded (not in a replay, and not after a match too
// long to keep).

#include "engine/core/component.h"

namespace game::replay {

class WatchReplay final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "WatchReplay";
  std::string_view TypeName() const override { return kTypeName; }
  void Start() override;
  void Update() override;

  bool CanWatch();
};

}  // namespace game::replay

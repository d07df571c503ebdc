#pragma once
// The personalization's two skin carousels, a template of their own: each
// tile's button chooses its skin through the menu's DataBase, and opening
// the carousels marks the skins chosen now.

#include "engine/core/component.h"

namespace game {

class SkinCarousels final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "SkinCarousels";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void OnEnable() override;
};

}  // namespace game

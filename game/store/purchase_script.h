#pragma once
// The conversion panel's own view of the balances: when the panel first
// opens it reads both balances afresh and shows them, the slider's range
// ending at the gold; the preview follows the slider at 1 gold for 120
// silver.

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/task.h"
#include "game/cloud/currency_conversion.h"

namespace engine {
class Text;
}

namespace game {

class PurchaseScript final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "PurchaseScript";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Start() override;

  void TransferCurrency();

  cloud::ConversionPreview preview;
  engine::Ref<engine::Text> countSilversUp, countGoldenUp;
  int silver = 0, gold = 0;

 private:
  engine::Task ReadBalances(std::string userID);
};

}  // namespace game

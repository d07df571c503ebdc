#pragma once
// Gold into silver at 1 gold for 120 silver. Both balances change by the
// amount in one transaction, so a change made meanwhile (a purchase, a
// match's reward, a second conversion) is kept, gold never goes below zero
// and silver never wraps.

#include "engine/core/ref.h"
#include "game/cloud/write_tasks.h"

#include <memory>

namespace engine {
class FieldVisitor;
class Slider;
class Text;
}  // namespace engine

namespace game::cloud {

inline constexpr int kSilverPerGold = 120;

// The silver `gold` gives, within the 32-bit range.
int SilverFor(int gold);

// Why a conversion gave up ("aborted") before anything was written.
enum class ConversionRefusal { None, NoBalance, TooLittleGold, TooMuchSilver };

// Converts `gold` gold into silver; completes with the balances stored,
// gold first. `why` (may be null) learns why it gave up: no gold balance
// stored, less gold than `gold` (or `gold` below 1), or silver past the
// 32-bit range.
WriteTasks::Change ConvertGoldToSilver(WriteTasks& writes, int gold,
                                       std::shared_ptr<ConversionRefusal> why = nullptr);

// The conversion panel's slider (the gold to convert) and its preview of
// the gold spent and the silver received.
class ConversionPreview {
 public:
  void Fields(engine::FieldVisitor& v);

  // The slider's range ends at the gold balance.
  void SetMaximum(int gold);
  // Back at 1 gold for 120 silver, the slider at 1.
  void Reset();
  // The slider moved: the preview follows it.
  void TransferCurrency();
  // The gold the slider asks to convert: its whole part.
  int Amount() const;

  engine::Ref<engine::Slider> currencyTransfer;
  engine::Ref<engine::Text> countSilversDown, countGoldenDown;
};

}  // namespace game::cloud

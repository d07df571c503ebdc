#pragma once
// Gold into silver at 1 gold for 120 silver. Both balances change by the
// amount in one transaction, so a change made meanwhile (a purchase, a
// match's reward, a second conversion) is kept, gold never goes below zero
// and silver never wraps.

#include "game/cloud/write_tasks.h"

#include <memory>

namespace game::cloud {

inline constexpr int kSilverPerGold = 120;

// The silver the slider's gold gives: its whole part times 120.
int SilverFor(float gold);

// Why a conversion gave up ("aborted") before anything was written.
enum class ConversionRefusal { None, NoBalance, TooLittleGold, TooMuchSilver };

// Converts `gold` gold into silver; completes with the balances stored,
// gold first. `why` (may be null) learns why it gave up: no gold balance
// stored, less gold than `gold` (or `gold` below 1), or silver past the
// 32-bit range.
WriteTasks::Change ConvertGoldToSilver(WriteTasks& writes, int gold,
                                       std::shared_ptr<ConversionRefusal> why = nullptr);

}  // namespace game::cloud

#pragma once
// A purchase: a price taken off a balance and the flag of what it buys set,
// in one transaction of the record's write tasks, so the price is never
// taken without the flag nor the flag given without the price, the balance
// never goes below zero, a change of it made elsewhere meanwhile is kept,
// and what was bought meanwhile on another device is not paid for twice.

#include "game/cloud/write_tasks.h"

#include <memory>
#include <string>

namespace game::cloud {

// Why a purchase stopped before anything was written.
enum class Refusal { None, NoBalance, TooLittle, AlreadyBought };

// What the purchase found: why it stopped, and the balance it read.
struct PurchaseSeen {
  Refusal refusal = Refusal::None;
  int balance = 0;
};

// `price` off the balance at `balanceKey` ("сurrency/gold") and the flag at
// `flagKey` ("Shop/plane_fire") true. Completes with the balance and the
// flag stored; on giving up ("aborted") `seen` says why.
WriteTasks::Change Purchase(WriteTasks& writes, std::string balanceKey, std::string flagKey,
                            int price, std::shared_ptr<PurchaseSeen> seen);

}  // namespace game::cloud

#pragma once
// The defaults of a new profile (every branch account creation leaves out),
// each written only where its key is still absent when the write arrives:
// a menu that found a branch missing a moment ago never zeroes a total or
// a balance stored meanwhile by another device or a match's reward.

#include "engine/core/future.h"
#include "engine/core/task.h"
#include "services/protocol/common/result.h"

#include <string>
#include <vector>

namespace game::cloud {

class WriteTasks;
using Writes = std::vector<engine::Future<skyduel::Status>>;

// The statistics, both balances and the two chosen skins, all at once.
Writes SetDefaultData(WriteTasks& writes);
// Both balances, for a profile without "сurrency".
Writes SetDefaultCurrency(WriteTasks& writes);
// The five parts of one plane of "partsPlanes", each after the previous
// write has completed: all owned for the starting plane, none for the rest.
engine::Task SetDefaultPlaneParts(WriteTasks& writes, std::string planeKey);
// The five shop flags, false, in slot order, one after the other.
engine::Task DefaultShop(WriteTasks& writes);

// All of `writes` have completed.
bool AllDone(const Writes& writes);
// One of them found its key holding a value already.
bool AnyKept(const Writes& writes);

}  // namespace game::cloud

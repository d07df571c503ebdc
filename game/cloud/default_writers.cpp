/*
 * Fills in a new profile with create-if-absent writes, so running it over a partly filled profile
 * adds just the keys still missing. SetDefaultData and SetDefaultCurrency start their writes
 * together and return the futures, which AllDone and AnyKept can then poll. The plane parts and
 * the shop flags are coroutines that write one key at a time.
 */
#include "game/cloud/default_writers.h"

#include "engine/core/log.h"
#include "game/cloud/cloud_layout.h"
#include "game/cloud/write_tasks.h"
#include "platform/cloud/value.h"

namespace game::cloud {
namespace {

using platform::cloud::Value;

std::string Under(std::string_view branch, std::string_view key) {
  return std::string(branch) + "/" + std::string(key);
}

}  // namespace

Writes SetDefaultData(WriteTasks& writes) {
  engine::log::Info("Сработало дефолт дата");
  Writes out;
  auto statistic = [&](const char* key, int value) {
    out.push_back(writes.CreateIfAbsent(Under(kGeneralStatistics, key), Value::Int(value)));
  };
  statistic(kTimeInGame, 0);
  // One, not zero: the starting plane counts as owned from the beginning.
  statistic(kCountPlanes, 1);
  statistic(kVictories, 0);
  statistic(kLose, 0);
  statistic(kCountDeads, 0);
  statistic(kCountShots, 0);
  for (auto& w : SetDefaultCurrency(writes)) out.push_back(std::move(w));
  statistic(kCountFights, 0);
  statistic(kCountHits, 0);
  statistic(kCountKills, 0);
  out.push_back(writes.CreateIfAbsent(kSkinId, Value::String(kDefaultPlaneSkin)));
  out.push_back(writes.CreateIfAbsent(kPersonSkinId, Value::String(kDefaultPersonSkin)));
  return out;
}

Writes SetDefaultCurrency(WriteTasks& writes) {
  return {writes.CreateIfAbsent(Under(kCurrency, kSilver), Value::Int(0)),
          writes.CreateIfAbsent(Under(kCurrency, kGold), Value::Int(0))};
}

// The key is taken by value because the coroutine can outlive the call; `writes` is a reference
// and must live until the last part is written. Results are dropped, so a failed part does not
// stop the next.
engine::Task SetDefaultPlaneParts(WriteTasks& writes, std::string planeKey) {
  bool owned = DefaultPartValue(planeKey);
  for (const char* part : kPartKeys)
    (void)co_await writes.CreateIfAbsent(Under(kPartsPlanes, planeKey) + "/" + part,
                                         Value::Bool(owned));
}

engine::Task DefaultShop(WriteTasks& writes) {
  for (const char* key : kShopKeys)
    (void)co_await writes.CreateIfAbsent(Under(kShop, key), Value::Bool(false));
}

bool AllDone(const Writes& writes) {
  for (const auto& w : writes)
    if (!w.IsCompleted()) return false;
  return true;
}

// Pending writes are skipped, so false is final only once AllDone holds.
bool AnyKept(const Writes& writes) {
  for (const auto& w : writes)
    if (w.IsCompleted() && WriteTasks::Kept(w.Get())) return true;
  return false;
}

}  // namespace game::cloud

/*
 * Builds the transaction behind a purchase: its callback reads balance and flag together, leaves
 * its verdict in the shared `seen`, and returns either both new values, in the order of the keys,
 * or nothing.
 */
#include "game/cloud/purchase.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace game::cloud {

using platform::cloud::Snapshot;
using platform::cloud::Value;

WriteTasks::Change Purchase(WriteTasks& writes, std::string balanceKey, std::string flagKey,
                            int price, std::shared_ptr<PurchaseSeen> seen) {
  std::vector<std::string> keys{std::move(balanceKey), std::move(flagKey)};
  return writes.ChangeTogether(
      std::move(keys),
      [price, seen](const std::vector<Snapshot>& now) -> std::optional<std::vector<Value>> {
        const std::optional<std::int32_t> balance = now[0].AsInt();
        seen->balance = balance.value_or(0);
        // A negative price leaves this empty and so ends as a refusal; it can never add to the
        // balance.
        const std::optional<std::int32_t> left =
            price >= 0 ? AddToBalance(now[0], -price) : std::nullopt;
        // The order picks the reason: with 100 on the balance, a price of 519 and the flag already
        // set, the answer is AlreadyBought.
        seen->refusal = !balance                          ? Refusal::NoBalance
                        : now[1].AsBool().value_or(false) ? Refusal::AlreadyBought
                        : !left                           ? Refusal::TooLittle
                                                          : Refusal::None;
        if (seen->refusal != Refusal::None) return std::nullopt;
        return std::vector<Value>{Value::Int(*left), Value::Bool(true)};
      });
}

}  // namespace game::cloud

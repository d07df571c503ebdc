#include "game/cloud/currency_conversion.h"

#include "game/cloud/cloud_layout.h"

#include <cmath>
#include <string>

namespace game::cloud {

using platform::cloud::Snapshot;
using platform::cloud::Value;

int SilverFor(float gold) {
  // A slider holds at most a balance, so the product fits once truncated.
  const double whole = std::trunc(static_cast<double>(gold));
  return static_cast<int>(
      std::fmax(std::fmin(whole * kSilverPerGold, 2147483647.0), -2147483648.0));
}

WriteTasks::Change ConvertGoldToSilver(WriteTasks& writes, int gold,
                                       std::shared_ptr<ConversionRefusal> why) {
  if (!why) why = std::make_shared<ConversionRefusal>();
  const std::string currency = std::string(kCurrency) + "/";
  return writes.ChangeTogether(
      {currency + kGold, currency + kSilver},
      [gold, why](const std::vector<Snapshot>& now) -> std::optional<std::vector<Value>> {
        const std::optional<std::int32_t> goldLeft =
            gold >= 1 ? AddToBalance(now[0], -gold) : std::nullopt;
        const std::optional<std::int32_t> silver = AddToBalance(
            now[1],
            static_cast<int>(std::fmin(static_cast<double>(gold) * kSilverPerGold, 2147483647.0)));
        *why = !now[0].AsInt() || (now[1].Exists() && !now[1].AsInt())
                   ? ConversionRefusal::NoBalance
               : !goldLeft ? ConversionRefusal::TooLittleGold
               : !silver   ? ConversionRefusal::TooMuchSilver
                           : ConversionRefusal::None;
        if (*why != ConversionRefusal::None) return std::nullopt;
        return std::vector<Value>{Value::Int(*goldLeft), Value::Int(*silver)};
      });
}

}  // namespace game::cloud

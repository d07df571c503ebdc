/*
 * Exchanges gold for silver in one change of both balances, and drives the panel where the amount
 * is picked. The change works out both new values from the balances it is given and returns them
 * as a pair, or gives up with a reason. The preview and Amount cut the slider's value to its whole
 * part in the same way, so the silver shown belongs to the amount converted.
 */
#include "game/cloud/currency_conversion.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "game/cloud/amount_format.h"
#include "game/cloud/cloud_layout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

namespace game::cloud {

using platform::cloud::Snapshot;
using platform::cloud::Value;

namespace {

// The whole part of a slider's value, within the 32-bit range.
int WholePart(float value) {
  // Clamped before the cast, since converting an out-of-range value to int is undefined; double
  // holds both limits exactly, which float does not.
  return static_cast<int>(
      std::clamp(std::trunc(static_cast<double>(value)), -2147483648.0, 2147483647.0));
}

}  // namespace

int SilverFor(int gold) {
  // Multiplied in 64 bits: 17895697 gold gives 2147483640, and one gold more would pass the 32-bit
  // limit and is held at 2147483647.
  return static_cast<int>(std::clamp(static_cast<std::int64_t>(gold) * kSilverPerGold,
                                     std::int64_t{INT32_MIN}, std::int64_t{INT32_MAX}));
}

WriteTasks::Change ConvertGoldToSilver(WriteTasks& writes, int gold,
                                       std::shared_ptr<ConversionRefusal> why) {
  // The function below always writes its reason, so a null pointer is replaced.
  if (!why) why = std::make_shared<ConversionRefusal>();
  // The order of the keys sets the order of the snapshots and of the returned values: gold, then
  // silver.
  std::vector<std::string> keys{std::string(kCurrency) + "/" + kGold,
                                std::string(kCurrency) + "/" + kSilver};
  return writes.ChangeTogether(
      std::move(keys),
      [gold, why](const std::vector<Snapshot>& now) -> std::optional<std::vector<Value>> {
        // Amounts below 1 are refused here, as a negative one would turn the exchange round; they
        // are reported as TooLittleGold. Unreadable balances are tested before any shortage, and a
        // silver balance that does not exist yet is not counted as unreadable.
        const std::optional<std::int32_t> goldLeft =
            gold >= 1 ? AddToBalance(now[0], -gold) : std::nullopt;
        const std::int64_t received = static_cast<std::int64_t>(gold) * kSilverPerGold;
        const std::optional<std::int32_t> silver =
            received <= INT32_MAX ? AddToBalance(now[1], static_cast<int>(received)) : std::nullopt;
        *why = !now[0].AsInt() || (now[1].Exists() && !now[1].AsInt())
                   ? ConversionRefusal::NoBalance
               : !goldLeft ? ConversionRefusal::TooLittleGold
               : !silver   ? ConversionRefusal::TooMuchSilver
                           : ConversionRefusal::None;
        if (*why != ConversionRefusal::None) return std::nullopt;
        return std::vector<Value>{Value::Int(*goldLeft), Value::Int(*silver)};
      });
}

void ConversionPreview::Fields(engine::FieldVisitor& v) {
  v("currencyTransfer", currencyTransfer);
  v("countSilversDown", countSilversDown);
  v("countGoldenDown", countGoldenDown);
}

void ConversionPreview::SetMaximum(int gold) {
  if (engine::Slider* slider = currencyTransfer.get()) {
    slider->maxValue = static_cast<float>(gold);
    // Set again after the new maximum, so the present value goes through the setter under the new
    // range.
    slider->SetValueWithoutNotify(slider->value());
  }
}

// The slider is moved without notification, so both labels are written here.
void ConversionPreview::Reset() {
  if (engine::Slider* slider = currencyTransfer.get()) slider->SetValueWithoutNotify(1);
  if (engine::Text* t = countGoldenDown.get()) t->text = std::to_string(1);
  if (engine::Text* t = countSilversDown.get()) t->text = std::to_string(kSilverPerGold);
}

void ConversionPreview::TransferCurrency() {
  const float value = currencyTransfer ? currencyTransfer->value() : 0;
  if (engine::Text* t = countGoldenDown.get()) t->text = FloatText(value);
  if (engine::Text* t = countSilversDown.get())
    t->text = std::to_string(SilverFor(WholePart(value)));
}

int ConversionPreview::Amount() const {
  return WholePart(currencyTransfer ? currencyTransfer->value() : 0);
}

}  // namespace game::cloud

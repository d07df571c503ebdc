/*
 * Collects the products to register and turns failure reasons into names, by using a reason's enum
 * value as index into a table.
 */
#include "platform/store/store.h"

#include <array>

#include "services/protocol/cloud/store_messages.h"

namespace platform::store {

// Unknown must stay the last reason, as its value plus one is taken for the count.
static_assert(skyduel::cloud::kPurchaseFailureReasons.size() ==
                  static_cast<std::size_t>(PurchaseFailureReason::Unknown) + 1,
              "the reasons and their names are listed in the same order");

ConfigurationBuilder& ConfigurationBuilder::AddProduct(std::string id, ProductType type) {
  products_.push_back({std::move(id), type});
  return *this;
}

std::string_view NameOf(InitializationFailureReason reason) {
  // Same order as the enum; no assertion ties these two, so change both together.
  static constexpr std::array<std::string_view, 3> kNames{"PurchasingUnavailable",
                                                          "NoProductsAvailable", "AppNotKnown"};
  return kNames[static_cast<std::size_t>(reason)];
}

std::string_view NameOf(PurchaseFailureReason reason) {
  return skyduel::cloud::kPurchaseFailureReasons[static_cast<std::size_t>(reason)];
}

}  // namespace platform::store

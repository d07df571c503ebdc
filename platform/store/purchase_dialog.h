#pragma once
// The game's own purchase window, for a store that has none of its own: it
// shows the product and its price and the player buys, declines or
// cancels. The store opens it for every purchase it starts.

#include <functional>

#include "platform/store/store.h"

namespace platform::store {

struct DialogOutcome {
  enum class Kind { Completed, Failed, Cancelled } kind = Kind::Cancelled;
  PurchaseFailureReason reason = PurchaseFailureReason::Unknown;  // Failed only
};

class PurchaseDialog {
 public:
  using Done = std::function<void(DialogOutcome)>;
  virtual ~PurchaseDialog() = default;
  // Shows `product`; calls `done` once, on the main loop, with the choice.
  // The dialog may go away without choosing; the store then counts the
  // purchase as cancelled.
  virtual void Open(const Product& product, Done done) = 0;
};

}  // namespace platform::store

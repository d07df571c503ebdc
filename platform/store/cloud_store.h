#pragma once
// The desktop's store: skyduel-cloud's sandbox store over the game's cloud
// connection. A purchase is started on the service, chosen in the game's
// purchase dialog, and delivered with its signed receipt to
// ProcessPurchase; a purchase the game has not confirmed is delivered again
// at the next initialisation or DeliverUnfinished, also after the service
// was down. Main loop only.

#include <memory>
#include <string>

#include "engine/core/future.h"
#include "platform/cloud/connection.h"
#include "platform/store/purchase_dialog.h"
#include "platform/store/store.h"
#include "services/protocol/common/result.h"

namespace platform::store {

struct Credit {
  std::string transaction;
  bool alreadyCredited = false;  // the receipt had been credited before
  std::int32_t gold = 0;         // the balance stored after it
};

class CloudStore {
 public:
  // `connection` must outlive the store.
  explicit CloudStore(cloud::Connection& connection);
  ~CloudStore();
  CloudStore(const CloudStore&) = delete;
  CloudStore& operator=(const CloudStore&) = delete;

  // Asks the service for the products and tells `listener`; once
  // initialised, delivers the unfinished purchases of the signed-in player.
  // `listener` stays the listener until SetListener changes it.
  void Initialize(StoreListener& listener, const ConfigurationBuilder& builder);
  bool IsInitialized() const;
  // The listener of the scene that runs (null: none, purchases wait).
  // Purchases kept pending by the previous listener are delivered again by
  // the next DeliverUnfinished.
  void SetListener(StoreListener* listener);
  void SetPurchaseDialog(PurchaseDialog* dialog);
  void DeliverUnfinished();

  // Credits the gold of a consumable's receipt to the signed-in player, in
  // one write with the mark that it was credited: a receipt delivered
  // twice, replayed or forged never adds more than once.
  engine::Future<skyduel::Result<Credit>> CreditPurchase(const std::string& receipt);

  // The handles OnInitialized handed out; they live as long as the store.
  StoreController& controller();
  ExtensionProvider& extensions();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform::store

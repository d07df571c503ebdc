#pragma once
// The sandbox store: the desktop's purchase service. Its ledger lives in the
// tree under "store"/(uid), where only the operator reads, so that every
// change of it is one compare-and-set write of the database, committed
// together with the gold it credits:
//
//   "open"                    the purchase waiting for the player's choice
//   "purchases"/(transaction) {"product", "gold", "receipt", "completed",
//                              "credited", "finished"}
//   "owned"/(product)         the transaction that bought a non-consumable
//
// A player has at most one open purchase (starting another drops it) and at
// most kMaxPurchasesPerPlayer completed ones.

#include <functional>
#include <memory>
#include <string>

#include "services/cloud/database.h"
#include "services/cloud/service_records.h"
#include "services/cloud/store_settings.h"

namespace skyduel::cloud {

class Store {
 public:
  using Answer = ServiceAnswer;

  // `settings.receiptSecretKey` must hold the signing key.
  Store(Database& database, StoreSettings settings);
  // Without a receipt key in the settings the store keeps its own, in a
  // file of `dataDir` that only the service's user reads.
  static Result<std::unique_ptr<Store>> Open(Database& database, StoreSettings settings,
                                             const std::string& dataDir);

  // One store request from `who`; `answer` runs once, on the calling thread
  // or on the database's committer.
  void Handle(const Identity& who, const Request& request, Answer answer);

 private:
  const Product* FindProduct(const std::string& id) const;
  Json ProductJson(const Product& p, bool owned) const;

  Json Products(const Identity& who) const;
  Json Unfinished(const std::string& uid) const;
  void Purchase(const std::string& uid, const std::string& productId, Answer answer, int attempt);
  void Finish(const std::string& uid, const StoreArgs& args, Answer answer, int attempt);
  void Confirm(const std::string& uid, const std::string& transaction, Answer answer, int attempt);
  void Credit(const std::string& uid, const std::string& receipt, Answer answer, int attempt);

  Database& database_;
  StoreSettings settings_;
  std::string receiptPublicKey_;
};

}  // namespace skyduel::cloud

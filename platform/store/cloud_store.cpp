/*
 * Runs purchases against the cloud service on behalf of one listener. A purchase is started on the
 * service, shown in the dialog, finished on the service with the dialog's outcome, delivered to
 * the listener and at last confirmed. Each step continues in the answer to the previous request,
 * and the shared State carries what must survive between them: the one active purchase and the
 * transactions awaiting confirmation. Purchases left unfinished come in through a separate listing
 * and join the same path at delivery.
 */
#include "platform/store/cloud_store.h"

#include <optional>
#include <set>

#include "engine/core/log.h"
#include "platform/cloud/connection_core.h"
#include "services/protocol/cloud/error_kinds.h"

namespace platform::store {
namespace {

using cloud::detail::Json;
using cloud::detail::Op;
using cloud::detail::ResultOf;
using cloud::detail::ServerMessage;
using skyduel::Result;
using skyduel::cloud::BoolMember;
using skyduel::cloud::IntegerMember;
using skyduel::cloud::Member;
using skyduel::cloud::StringMember;
namespace kind = skyduel::cloud::kind;

// Several service errors fold into PurchasingUnavailable, because they concern the service or the
// account rather than the product. Kinds not listed here become Unknown.
PurchaseFailureReason ReasonOfKind(const std::string& k) {
  if (k == kind::kProductUnavailable) return PurchaseFailureReason::ProductUnavailable;
  if (k == kind::kDuplicateTransaction) return PurchaseFailureReason::DuplicateTransaction;
  if (k == kind::kPurchaseLimit || k == kind::kUnavailable || k == kind::kUnauthenticated ||
      k == kind::kRateLimited || k == kind::kQueueFull)
    return PurchaseFailureReason::PurchasingUnavailable;
  return PurchaseFailureReason::Unknown;
}

// The position in the name table is cast straight to the enum, so the table must keep the order of
// PurchaseFailureReason. A name that is not in it becomes Unknown.
PurchaseFailureReason ReasonOfName(std::string_view name) {
  const auto& names = skyduel::cloud::kPurchaseFailureReasons;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<PurchaseFailureReason>(i);
  return PurchaseFailureReason::Unknown;
}

std::string_view OutcomeName(DialogOutcome::Kind k) {
  switch (k) {
    case DialogOutcome::Kind::Completed:
      return skyduel::cloud::kOutcomeCompleted;
    case DialogOutcome::Kind::Failed:
      return skyduel::cloud::kOutcomeFailed;
    case DialogOutcome::Kind::Cancelled:
      break;
  }
  return skyduel::cloud::kOutcomeCancelled;
}

// A purchase of a product the game did not register (another version of
// the game bought it) still reaches the listener, which tells it apart.
Product Unregistered(const std::string& id) {
  Product p;
  p.definition.id = id;
  p.storeSpecificId = id;
  return p;
}

// The registered products as the service sells them; one it does not sell,
// or sells as another type, is not available.
std::vector<Product> Match(const std::vector<ProductDefinition>& definitions, const Json& sold) {
  std::vector<Product> out;
  for (const auto& d : definitions) {
    // Starts out unavailable and without a receipt. It is added to the result even if the service
    // never mentions it, so the list keeps one product per definition, in the same order.
    Product p{d, d.id, false, {}, false};
    for (const auto& s : sold.is_array() ? sold : Json::array()) {
      if (StringMember(s, "id") != d.id) continue;
      // Only the distinction between consumable and everything else counts. A product registered
      // as non-consumable but sold as "consumable" is left unavailable.
      const bool consumable = StringMember(s, "type") == "consumable";
      if (consumable != (d.type == ProductType::Consumable)) {
        engine::log::Warn("store: '{}' is sold as another type than the game registers", d.id);
        break;
      }
      p.availableToPurchase = BoolMember(s, "available");
      // The displayed price joins amount and currency: "0.99" and "USD" give "0.99 USD".
      p.metadata = {StringMember(s, "title"),
                    StringMember(s, "price") + " " + StringMember(s, "currency"),
                    StringMember(s, "currency")};
      p.hasReceipt = BoolMember(s, "owned");
    }
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace

// Owned by the CloudStore through a shared pointer, while callbacks hold only weak ones, so an
// answer arriving after the store is gone finds nothing to act on. It is also the controller and
// the extension provider that the listener receives.
struct CloudStore::State final : StoreController,
                                 ExtensionProvider,
                                 std::enable_shared_from_this<State> {
  std::shared_ptr<cloud::detail::ConnectionCore> core;
  StoreListener* listener = nullptr;
  PurchaseDialog* dialog = nullptr;
  // WithId returns pointers into this vector, so they last only until an Initialize answer
  // replaces it.
  std::vector<Product> registered;
  bool initialized = false;
  // The purchase under way: started on the service, at the dialog, or
  // being finished. One at a time.
  struct Active {
    std::string product;
    // Empty until the service has answered StorePurchase.
    std::string transaction;
    // True from the moment the transaction is known until Finish accepts an outcome for it.
    bool atDialog = false;
  };
  std::optional<Active> active;
  // Delivered to the listener and not confirmed yet.
  std::set<std::string> awaitingConfirm;

  const std::vector<Product>& products() const override { return registered; }
  const Product* WithId(std::string_view id) const override {
    for (const auto& p : registered)
      if (p.definition.id == id) return &p;
    return nullptr;
  }
  bool RestoresTransactions() const override { return false; }
  void InitiatePurchase(const Product& product) override;
  void ConfirmPendingPurchase(const std::string& transactionId) override;

  // The continuation receives the State as an argument instead of capturing it, and is skipped if
  // the State no longer exists.
  void Ask(Op op, Json fields, std::function<void(State&, Result<Json>)> then) {
    std::weak_ptr<State> weak = weak_from_this();
    core->Request(op, std::move(fields), [weak, then = std::move(then)](Result<ServerMessage> a) {
      if (auto s = weak.lock()) then(*s, ResultOf(std::move(a)));
    });
  }
  void Failed(const std::string& productId, PurchaseFailureReason reason) {
    if (!listener) return;
    const Product* p = WithId(productId);
    listener->OnPurchaseFailed(p ? *p : Unregistered(productId), reason);
  }
  void Deliver(const std::string& transaction, const std::string& productId,
               const std::string& receipt);
  void DeliverUnfinished();
  void Finish(const std::string& transaction, DialogOutcome outcome);
};

// Refusals reach the listener before this call returns. They are checked in order: with a purchase
// already under way, even an unavailable product is reported as ExistingPurchasePending.
void CloudStore::State::InitiatePurchase(const Product& product) {
  const std::string id = product.definition.id;
  const Product* p = WithId(id);
  if (!initialized || !dialog) return Failed(id, PurchaseFailureReason::PurchasingUnavailable);
  if (active) return Failed(id, PurchaseFailureReason::ExistingPurchasePending);
  if (!p || !p->availableToPurchase) return Failed(id, PurchaseFailureReason::ProductUnavailable);
  // Set before the request goes out, so a second attempt made while the service is still answering
  // is refused.
  active = Active{id, {}, false};
  Ask(Op::StorePurchase, {{"product", id}}, [id](State& s, Result<Json> started) {
    if (!started) {
      // Cleared before the listener hears of it, so that it can start another purchase from
      // OnPurchaseFailed.
      s.active.reset();
      engine::log::Info("store: {} not started: {}", id, started.error().kind);
      return s.Failed(id, ReasonOfKind(started.error().kind));
    }
    const std::string transaction = StringMember(started.value(), "transaction");
    // Still this purchase: no other can start while active is set, and Finish ignores it until
    // atDialog is true.
    s.active->transaction = transaction;
    // Must come before the calls below, since Finish returns without doing anything unless this is
    // set.
    s.active->atDialog = true;
    const Product* shown = s.WithId(id);
    // The dialog may have been taken away, or the product list replaced, while the service was
    // answering. The transaction is already open there, so it is finished rather than dropped.
    if (!s.dialog || !shown) return s.Finish(transaction, {});
    std::weak_ptr<State> weak = s.weak_from_this();
    s.dialog->Open(*shown, [weak, transaction](DialogOutcome outcome) {
      if (auto state = weak.lock()) state->Finish(transaction, outcome);
    });
  });
}

void CloudStore::State::Finish(const std::string& transaction, DialogOutcome outcome) {
  // Lets one outcome through per transaction. A dialog that answers twice, or answers after it was
  // replaced, stops here.
  if (!active || active->transaction != transaction || !active->atDialog) return;
  // Only the dialog stage ends here; active stays set until the service answers, which keeps new
  // purchases out.
  active->atDialog = false;
  Json fields = {{"transaction", transaction}, {"outcome", OutcomeName(outcome.kind)}};
  if (outcome.kind == DialogOutcome::Kind::Failed)
    fields["reason"] = std::string(NameOf(outcome.reason));
  const std::string id = active->product;
  Ask(Op::StoreFinish, std::move(fields), [id, transaction](State& s, Result<Json> ended) {
    // Cleared first on every path, so the listener may begin a new purchase from whichever hook
    // runs next.
    s.active.reset();
    if (!ended) {
      // Completed or not, the service knows; a completed purchase waits
      // among the unfinished ones.
      engine::log::Info("store: {} not finished: {}", id, ended.error().kind);
      return s.Failed(id, ReasonOfKind(ended.error().kind));
    }
    // The service's outcome decides, not the dialog's: a purchase the dialog completed still fails
    // here if the service answers otherwise.
    if (StringMember(ended.value(), "outcome") != skyduel::cloud::kOutcomeCompleted)
      return s.Failed(id, ReasonOfName(StringMember(ended.value(), "reason")));
    // Marked before Deliver, so the product handed to the listener already shows its receipt.
    // Consumables are left alone.
    for (auto& p : s.registered)
      if (p.definition.id == id && p.definition.type == ProductType::NonConsumable)
        p.hasReceipt = true;
    s.Deliver(transaction, id, StringMember(ended.value(), "receipt"));
  });
}

void CloudStore::State::Deliver(const std::string& transaction, const std::string& productId,
                                const std::string& receipt) {
  // Without a listener the purchase stays unfinished on the service.
  if (!listener || !awaitingConfirm.insert(transaction).second) return;
  const Product* p = WithId(productId);
  // The conditional yields a copy in both cases, and the reference keeps it alive through
  // ProcessPurchase even if the product list changes meanwhile.
  const Product& product = p ? *p : Unregistered(productId);
  // For a result other than Complete the transaction stays in awaitingConfirm until
  // ConfirmPendingPurchase is called with its id.
  if (listener->ProcessPurchase(PurchaseEvent{product, transaction, receipt}) ==
      PurchaseProcessingResult::Complete)
    ConfirmPendingPurchase(transaction);
}

// The transaction leaves awaitingConfirm only when the answer arrives, not when the request goes
// out, so a listing that comes in between does not deliver it twice.
void CloudStore::State::ConfirmPendingPurchase(const std::string& transactionId) {
  Ask(Op::StoreConfirm, {{"transaction", transactionId}},
      [transactionId](State& s, Result<Json> confirmed) {
        // Not confirmed, it is delivered again by the next DeliverUnfinished.
        s.awaitingConfirm.erase(transactionId);
        if (!confirmed)
          engine::log::Info("store: {} not confirmed: {}", transactionId, confirmed.error().kind);
      });
}

void CloudStore::State::DeliverUnfinished() {
  if (!initialized) return;
  Ask(Op::StoreUnfinished, Json::object(), [](State& s, Result<Json> listed) {
    if (!listed) {
      engine::log::Info("store: unfinished purchases not listed: {}", listed.error().kind);
      return;
    }
    Json purchases = Member(listed.value(), "purchases");
    // An answer without a purchases array counts as an empty list.
    for (const auto& p : purchases.is_array() ? purchases : Json::array())
      s.Deliver(StringMember(p, "transaction"), StringMember(p, "product"),
                StringMember(p, "receipt"));
  });
}

// The State has to be created as a shared pointer, because Ask and the dialog callback take weak
// pointers from it.
CloudStore::CloudStore(cloud::Connection& connection) : state_(std::make_shared<State>()) {
  state_->core = connection.Core();
}

CloudStore::~CloudStore() = default;

void CloudStore::Initialize(StoreListener& listener, const ConfigurationBuilder& builder) {
  state_->listener = &listener;
  // Unconfirmed purchases may be delivered again, this time to the new listener.
  state_->awaitingConfirm.clear();
  state_->Ask(Op::StoreProducts, Json::object(),
              [definitions = builder.products()](State& s, Result<Json> sold) {
                if (!sold) {
                  if (s.listener)
                    s.listener->OnInitializeFailed(
                        InitializationFailureReason::PurchasingUnavailable, sold.error().message);
                  return;
                }
                s.registered = Match(definitions, Member(sold.value(), "products"));
                // One available product is enough to initialize; the others stay in the list as
                // unavailable.
                bool any = false;
                for (const auto& p : s.registered) any = any || p.availableToPurchase;
                if (!any) {
                  if (s.listener)
                    s.listener->OnInitializeFailed(InitializationFailureReason::NoProductsAvailable,
                                                   "the store sells none of these products");
                  return;
                }
                // Set before OnInitialized so that the listener can already start a purchase from
                // inside that hook. Unfinished purchases are requested after it, when the listener
                // has its controller.
                s.initialized = true;
                if (s.listener) s.listener->OnInitialized(s, s);
                s.DeliverUnfinished();
              });
}

bool CloudStore::IsInitialized() const {
  return state_->initialized;
}

// Clearing the set lets the new listener receive purchases the old one never confirmed, but
// nothing is requested here; they arrive with the next DeliverUnfinished. Null is allowed and
// leaves purchases unfinished on the service.
void CloudStore::SetListener(StoreListener* listener) {
  state_->listener = listener;
  state_->awaitingConfirm.clear();
}

// A purchase whose start is still being answered is not touched and opens in the new dialog. One
// already at the old dialog is finished at once, and a late answer from that dialog is then
// ignored.
void CloudStore::SetPurchaseDialog(PurchaseDialog* dialog) {
  State& s = *state_;
  if (dialog == s.dialog) return;
  s.dialog = dialog;
  // The dialog went away without an answer.
  if (s.active && s.active->atDialog) s.Finish(s.active->transaction, {});
}

void CloudStore::DeliverUnfinished() {
  state_->DeliverUnfinished();
}

engine::Future<Result<Credit>> CloudStore::CreditPurchase(const std::string& receipt) {
  // Answered even when the store is gone first: a task may be waiting.
  engine::Promise<Result<Credit>> promise;
  // Goes to the core directly because Ask would drop the answer once the State is gone, leaving
  // the future without a value.
  state_->core->Request(
      Op::StoreCredit, {{"receipt", receipt}}, [promise](Result<ServerMessage> answer) {
        auto credited = ResultOf(std::move(answer));
        if (!credited) return promise.SetValue(credited.error());
        Credit credit;
        credit.transaction = StringMember(credited.value(), "transaction");
        // A receipt credited before is still a successful answer; this flag is what tells it from
        // a first credit.
        credit.alreadyCredited =
            StringMember(credited.value(), "status") == skyduel::cloud::kAlreadyCredited;
        credit.gold = static_cast<std::int32_t>(IntegerMember(credited.value(), "gold"));
        promise.SetValue(credit);
      });
  return promise.GetFuture();
}

// The reference points into the State, so it must not be used after the store is destroyed.
StoreController& CloudStore::controller() {
  return *state_;
}

ExtensionProvider& CloudStore::extensions() {
  return *state_;
}

}  // namespace platform::store

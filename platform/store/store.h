#pragma once
// The store's purchase service as the game uses it: a configuration of
// products, initialisation with a listener, products looked up by
// identifier, purchases started, and the purchase callbacks. On the desktop
// the service is skyduel-cloud's sandbox store (cloud_store.h).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::store {

enum class ProductType { Consumable, NonConsumable };

struct ProductDefinition {
  std::string id;
  ProductType type = ProductType::Consumable;
};

// The products the game registers, in the order added.
class ConfigurationBuilder {
 public:
  ConfigurationBuilder& AddProduct(std::string id, ProductType type);
  const std::vector<ProductDefinition>& products() const { return products_; }

 private:
  std::vector<ProductDefinition> products_;
};

// What the store lists for a product.
struct ProductMetadata {
  std::string localizedTitle;
  std::string localizedPriceString;  // "0.99 USD"
  std::string isoCurrencyCode;
};

struct Product {
  ProductDefinition definition;
  std::string storeSpecificId;
  bool availableToPurchase = false;
  ProductMetadata metadata;
  // A non-consumable the signed-in player owns.
  bool hasReceipt = false;
};

enum class InitializationFailureReason { PurchasingUnavailable, NoProductsAvailable, AppNotKnown };
enum class PurchaseFailureReason {
  PurchasingUnavailable,
  ExistingPurchasePending,
  ProductUnavailable,
  SignatureInvalid,
  UserCancelled,
  PaymentDeclined,
  DuplicateTransaction,
  Unknown,
};
std::string_view NameOf(InitializationFailureReason reason);
std::string_view NameOf(PurchaseFailureReason reason);

// A purchase the store delivers: completed, not yet confirmed.
struct PurchaseEvent {
  const Product& purchasedProduct;
  std::string transactionId;
  std::string receipt;  // signed by the store; what a credit is asked with
};

// Complete: the purchase is handled and never delivered again. Pending: the
// game confirms it later (ConfirmPendingPurchase), once its credit is
// stored; until then it is delivered again at every initialisation.
enum class PurchaseProcessingResult { Complete, Pending };

class StoreController {
 public:
  virtual ~StoreController() = default;
  virtual const std::vector<Product>& products() const = 0;
  // Null for an identifier that was not registered.
  virtual const Product* WithId(std::string_view id) const = 0;
  // The result comes through ProcessPurchase or OnPurchaseFailed.
  virtual void InitiatePurchase(const Product& product) = 0;
  virtual void ConfirmPendingPurchase(const std::string& transactionId) = 0;
};

// The store's extensions. Restoring past transactions belongs to the Apple
// stores; a store without it keeps ownership on its service instead
// (Product::hasReceipt).
class ExtensionProvider {
 public:
  virtual ~ExtensionProvider() = default;
  virtual bool RestoresTransactions() const = 0;
};

// Called on the main loop.
class StoreListener {
 public:
  virtual ~StoreListener() = default;
  // Both handles live as long as the store.
  virtual void OnInitialized(StoreController& controller, ExtensionProvider& extensions) = 0;
  virtual void OnInitializeFailed(InitializationFailureReason reason,
                                  const std::string& message) = 0;
  virtual PurchaseProcessingResult ProcessPurchase(const PurchaseEvent& purchase) = 0;
  virtual void OnPurchaseFailed(const Product& product, PurchaseFailureReason reason) = 0;
};

}  // namespace platform::store

#pragma once
// What the sandbox store sells. Products, prices and their switches are
// service settings: the defaults are store_products.json, compiled in, and
// an operator may name another file of the same form. The receipt signing
// key is a setting too.

#include <cstdint>
#include <string>
#include <vector>

#include "services/protocol/common/result.h"

namespace skyduel::cloud {

enum class ProductType { Consumable, NonConsumable };

struct Product {
  std::string id;
  ProductType type = ProductType::Consumable;
  std::string title;      // the store listing's title
  std::string price;      // decimal text with at most two decimals, "0.99"
  std::string currency;   // ISO 4217 code, "USD"
  std::int32_t gold = 0;  // what a purchase of a consumable credits
  bool available = true;  // switched off: listed but not sold
};

// {"products": [{"id", "type": "consumable"|"non-consumable", "title",
// "price", "currency", "gold" (consumables only), "available"}, ...]}.
// Every field is checked; an error names the product and the field.
Result<std::vector<Product>> ParseProducts(const std::string& text);
Result<std::vector<Product>> LoadProductsFile(const std::string& file);
std::vector<Product> DefaultProducts();

struct StoreSettings {
  std::vector<Product> products = DefaultProducts();
  // Ed25519, 64 bytes. Empty: the server keeps one in DATA/store_receipt.key.
  std::string receiptSecretKey;
};

}  // namespace skyduel::cloud

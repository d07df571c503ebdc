/*
 * Parses the store's product list from JSON and refuses the whole list at the first product that
 * breaks a rule. File and built-in text both go through ParseProducts, which checks the outer
 * object and duplicates and hands each entry to ParseProduct for its fields. Errors travel back as
 * results, and LoadProductsFile puts the file name in front of parse errors.
 */
#include "services/cloud/store_settings.h"

#include <cassert>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "services/cloud/text_file.h"
#include "services/protocol/cloud/error_kinds.h"
#include "services/protocol/cloud/path.h"
#include "services/protocol/cloud/store_messages.h"

namespace skyduel::embedded {
extern const char kStoreProducts[];
}

namespace skyduel::cloud {
namespace {

constexpr std::size_t kMaxProducts = 64;
constexpr std::int32_t kMaxGoldPerPack = 1000000;

using nlohmann::json;

// Splits at the first dot: "0.99" gives "0" and "99", "5" passes without cents, and "5." fails
// because a dot needs one or two digits after it. The emptiness tests matter, since the digit test
// accepts an empty string.
bool IsPrice(const std::string& text) {
  auto dot = text.find('.');
  std::string whole = text.substr(0, dot);
  std::string cents = dot == std::string::npos ? "" : text.substr(dot + 1);
  auto digits = [](const std::string& s) {
    return s.find_first_not_of("0123456789") == std::string::npos;
  };
  return !whole.empty() && whole.size() <= 7 && digits(whole) &&
         (dot == std::string::npos || (!cents.empty() && cents.size() <= 2 && digits(cents)));
}

bool IsCurrency(const std::string& text) {
  return text.size() == 3 &&
         text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos;
}

Error Bad(const std::string& product, const std::string& what) {
  return MakeError(kind::kBadRequest, fmt::format("product '{}': {}", product, what));
}

Result<Product> ParseProduct(const json& j, std::size_t index) {
  // Errors name the entry by its one-based position, "#1" for index 0, until the id has passed its
  // checks and can take over.
  std::string name = fmt::format("#{}", index + 1);
  if (!j.is_object()) return Bad(name, "not an object");
  // A misspelt "availabel" is an error here; if it were ignored, the product would stay on sale by
  // default.
  for (const auto& [key, unused] : j.items())
    if (key != "id" && key != "type" && key != "title" && key != "price" && key != "currency" &&
        key != "gold" && key != "available")
      return Bad(name, fmt::format("unknown field '{}'", key));
  auto text = [&](const char* field, std::string& out) {
    auto it = j.find(field);
    if (it == j.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  Product p;
  if (!text("id", p.id) || p.id.size() > kMaxProductIdBytes || !ValidateKey(p.id))
    return Bad(name, "'id' must be a key of at most 64 bytes");
  name = p.id;
  std::string type;
  if (!text("type", type) || (type != "consumable" && type != "non-consumable"))
    return Bad(name, "'type' must be \"consumable\" or \"non-consumable\"");
  p.type = type == "consumable" ? ProductType::Consumable : ProductType::NonConsumable;
  if (!text("title", p.title) || p.title.empty() || p.title.size() > 128)
    return Bad(name, "'title' must be text of 1 to 128 bytes");
  if (!text("price", p.price) || !IsPrice(p.price))
    return Bad(name, "'price' must be decimal text such as \"0.99\"");
  if (!text("currency", p.currency) || !IsCurrency(p.currency))
    return Bad(name, "'currency' must be a three-letter code such as \"USD\"");
  auto gold = j.find("gold");
  if (p.type == ProductType::Consumable) {
    // Only JSON integers count, so 100.0 is refused. The range is tested at 64 bits, before the
    // value is narrowed to 32.
    if (gold == j.end() || !gold->is_number_integer() || gold->get<std::int64_t>() < 1 ||
        gold->get<std::int64_t>() > kMaxGoldPerPack)
      return Bad(name, fmt::format("'gold' must be a whole number from 1 to {}", kMaxGoldPerPack));
    p.gold = gold->get<std::int32_t>();
  } else if (gold != j.end()) {
    return Bad(name, "a non-consumable credits no 'gold'");
  }
  if (auto a = j.find("available"); a != j.end()) {
    if (!a->is_boolean()) return Bad(name, "'available' must be true or false");
    p.available = a->get<bool>();
  }
  return p;
}

}  // namespace

Result<std::vector<Product>> ParseProducts(const std::string& text) {
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("products") || !j["products"].is_array())
    return MakeError(kind::kBadRequest, "store products: {\"products\": [...]} expected");
  const json& list = j["products"];
  if (list.size() > kMaxProducts)
    return MakeError(kind::kBadRequest, fmt::format("store products: at most {}", kMaxProducts));
  std::vector<Product> out;
  std::set<std::string> ids;
  for (std::size_t i = 0; i < list.size(); ++i) {
    auto p = ParseProduct(list[i], i);
    if (!p) return p.error();
    // Duplicates are caught here because ParseProduct sees one entry at a time.
    if (!ids.insert(p->id).second) return Bad(p->id, "listed twice");
    out.push_back(std::move(p).value());
  }
  return out;
}

Result<std::vector<Product>> LoadProductsFile(const std::string& file) {
  auto text = ReadTextFile(file);
  if (!text) return text.error();
  auto products = ParseProducts(text.value());
  // The error kind is kept and only the message gains the file name; a read error already carries
  // it.
  if (!products) return MakeError(products.error().kind, file + ": " + products.error().message);
  return products;
}

std::vector<Product> DefaultProducts() {
  auto products = ParseProducts(embedded::kStoreProducts);
  // A broken built-in list stops builds with assertions on; with NDEBUG the result is an empty
  // list, so the default settings offer nothing to sell.
  assert(products.ok() && "store_products.json is checked by the tests");
  return products.ok() ? std::move(products).value() : std::vector<Product>{};
}

}  // namespace skyduel::cloud

// The store's products and the games service's achievements as settings:
// the built-in defaults, and a settings file that is wrong is refused with
// the product and the field it names.
#include <gtest/gtest.h>

#include "services/cloud/games_service.h"
#include "services/cloud/store_settings.h"

namespace skyduel::cloud {
namespace {

// Products are compared by position, so the order of DefaultProducts() is checked along with the
// contents, and a reordered list fails here even with the same five entries.
TEST(StoreSettings, TheDefaultsAreTheFiveProductsOfTheGame) {
  auto products = DefaultProducts();
  // Must be an ASSERT: the loop below runs over products.size() and indexes expected[] with it, so
  // a longer list would read past the array.
  ASSERT_EQ(products.size(), 5u);
  struct Expected {
    const char* id;
    ProductType type;
    int gold;
  };
  // The non-consumable carries 0 gold, in line with the parser, which refuses gold on a
  // non-consumable and demands it on a consumable (both are cases in the next test).
  const Expected expected[] = {{"plane_fire", ProductType::NonConsumable, 0},
                               {"corncoines_198", ProductType::Consumable, 198},
                               {"corncoines_700", ProductType::Consumable, 700},
                               {"corncoines_1300", ProductType::Consumable, 1300},
                               {"corncoines_2800", ProductType::Consumable, 2800}};
  for (size_t i = 0; i < products.size(); ++i) {
    EXPECT_EQ(products[i].id, expected[i].id);
    EXPECT_EQ(products[i].type, expected[i].type);
    EXPECT_EQ(products[i].gold, expected[i].gold);
    EXPECT_TRUE(products[i].available);
  }
}

TEST(StoreSettings, AWrongProductIsRefusedNamingItsField) {
  // Only the inside of a product object, without its braces, so that a case can append one more
  // field to it or place it twice in a list.
  const std::string good =
      R"("id": "p", "type": "consumable", "title": "P", "gold": 5, "price": "0.99", "currency": "USD")";
  // Wraps the fields as a whole settings text with one product: the fields "id": "p" become
  // {"products": [{"id": "p"}]}.
  auto with = [&](const std::string& fields) { return R"({"products": [{)" + fields + "}]}"; };
  struct Case {
    std::string text;
    const char* mentions;  // empty: accepted
  };
  // The field a case expects in the message is the first wrong one: the fields before it are
  // valid, while later ones may be missing. The id "a/b" stands alone, for instance, so 'id' has
  // to be reported ahead of the absent type. A new required field therefore has to be added to the
  // cases that test the fields after it.
  const Case cases[] = {
      {with(good), ""},
      {with(good + R"(, "available": false)"), ""},
      {"[]", "products"},
      {R"({"products": {}})", "products"},
      {with(R"("type": "consumable")"), "'id'"},
      {with(R"("id": "a/b")"), "'id'"},
      {with(R"("id": "p", "type": "subscription")"), "'type'"},
      {with(R"("id": "p", "type": "consumable", "title": "")"), "'title'"},
      {with(R"("id": "p", "type": "consumable", "title": "P", "price": "0.999")"), "'price'"},
      {with(R"("id": "p", "type": "consumable", "title": "P", "price": "-1")"), "'price'"},
      {with(R"("id": "p", "type": "consumable", "title": "P", "price": "1", "currency": "usd")"),
       "'currency'"},
      {with(R"("id": "p", "type": "consumable", "title": "P", "price": "1", "currency": "USD")"),
       "'gold'"},
      {with(R"("id": "p", "type": "non-consumable", "title": "P", "gold": 5, "price": "1",)"
            R"( "currency": "USD")"),
       "'gold'"},
      {with(good + R"(, "available": "yes")"), "'available'"},
      {with(good + R"(, "discount": 5)"), "'discount'"},
      {R"({"products": [{)" + good + "}, {" + good + "}]}", "twice"},
  };
  for (const auto& c : cases) {
    auto parsed = ParseProducts(c.text);
    if (!*c.mentions) {
      EXPECT_TRUE(parsed.ok()) << c.text << ": " << (parsed.ok() ? "" : parsed.error().message);
      continue;
    }
    // Stops the test here, because the next check reads error(), which has meaning only after a
    // refused parse.
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_NE(parsed.error().message.find(c.mentions), std::string::npos)
        << c.text << " -> " << parsed.error().message;
  }
  EXPECT_FALSE(LoadProductsFile("/nonexistent/products.json").ok());
}

TEST(GamesServiceSettings, TheDefaultsAreTwelveAchievementsAndAListIsChecked) {
  auto ids = GamesServiceSettings::DefaultAchievements();
  // An ASSERT, since front() and back() on an empty vector are undefined.
  ASSERT_EQ(ids.size(), 12u);
  EXPECT_EQ(ids.front(), "time_level_2");
  EXPECT_EQ(ids.back(), "victory_level_4");
  struct Case {
    const char* text;
    bool ok;
  };
  // One id repeated, an id with a dot, a number in place of a string, an empty list and a bare
  // array are refused; the accepted text shows that two distinct alphanumeric ids pass.
  const Case cases[] = {{R"({"achievements": ["CgkIa", "CgkIb"]})", true},
                        {R"({"achievements": []})", false},
                        {R"({"achievements": ["a", "a"]})", false},
                        {R"({"achievements": ["a.b"]})", false},
                        {R"({"achievements": [7]})", false},
                        {R"(["a"])", false}};
  for (const auto& c : cases) EXPECT_EQ(ParseAchievements(c.text).ok(), c.ok) << c.text;
}

}  // namespace
}  // namespace skyduel::cloud

/*
 * Shows the signed-in player's balances on the conversion panel and keeps the preview in step with
 * them. Start launches one database read, which fills silver and gold, sets the preview's maximum
 * and writes the two texts. Without a user, a database or a stored currency node, the fields and
 * texts stay as they were.
 */
#include "game/store/purchase_script.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/ui/graphic.h"
#include "game/account/account_manager.h"
#include "game/cloud/amount_format.h"
#include "game/cloud/cloud_layout.h"
#include "game/shell/services.h"
#include "platform/cloud/database.h"

namespace game {

void PurchaseScript::Fields(engine::FieldVisitor& v) {
  preview.Fields(v);
  v("countSilversUp", countSilversUp);
  v("countGoldenUp", countGoldenUp);
  v.Method("TransferCurrency", [this] { TransferCurrency(); });
}

void PurchaseScript::Start() {
  engine::log::Info("ПОШЛО ПОЕХАЛО");
  const platform::cloud::User* user = AccountManager::user(engine());
  if (user) StartTask(ReadBalances(user->uid));
  preview.Reset();
}

// The id is taken by value so the coroutine owns it across the co_await, after Start has returned.
engine::Task PurchaseScript::ReadBalances(std::string userID) {
  Services* services = Services::Of(engine());
  if (!services || !services->database) co_return;
  auto reading = services->database->Get(cloud::UserPath(userID, cloud::kCurrency));
  auto read = co_await reading;
  if (!read) {
    engine::log::Warn("Ошибка регистрации задачи, {}: {} ({})", cloud::kCurrency, read.error().kind,
                      read.error().message);
    co_return;
  }
  if (!read.value().Exists()) co_return;
  // A missing or non-integer child counts as 0.
  silver = read.value().Child(cloud::kSilver).AsInt().value_or(0);
  gold = read.value().Child(cloud::kGold).AsInt().value_or(0);
  preview.SetMaximum(gold);
  if (engine::Text* t = countSilversUp.get()) t->text = cloud::FormatAmount(silver);
  if (engine::Text* t = countGoldenUp.get()) t->text = cloud::FormatAmount(gold);
}

// The preview updates before its amount is read; silver then holds the converted amount, no longer
// the balance.
void PurchaseScript::TransferCurrency() {
  preview.TransferCurrency();
  silver = cloud::SilverFor(preview.Amount());
}

}  // namespace game

/*
 * Carries one account request at a time from opening the dialog to answering its future.
 * RequestAccount creates the promise, loads the remembered accounts and shows the dialog. The
 * typed name and the recent buttons both lead to Choose, which checks the name, waits for an ID
 * token and remembers the account on success. A signed, failed or cancelled request ends in
 * Finish, which answers the promise and hides the dialog. pending_ marks an open request,
 * choosing_ a token request under way.
 */
#include "game/account/platform_account_dialog.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/task.h"
#include "engine/device/atomic_file.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "game/shell/services.h"
#include "platform/cloud/auth.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace game {
namespace {

constexpr size_t kAccountsKept = 16;

std::string AccountsFile(const std::string& prefsDir) {
  return prefsDir + "/platform_accounts.json";
}

}  // namespace

void PlatformAccountDialog::Fields(engine::FieldVisitor& v) {
  v("platformAccountName", platformAccountName);
  v("recentAccounts", recentAccounts);
  v("platformAccountError", platformAccountError);
  v.Method("UsePlatformAccount", [this] { UsePlatformAccount(); });
  v.Method("ChooseRecent", [this](int i) { ChooseRecent(i); });
  v.Method("CancelPlatformAccount", [this] { CancelPlatformAccount(); });
}

engine::Future<PlatformAccount> PlatformAccountDialog::RequestAccount(
    const SignInConfiguration& configuration) {
  // Returning here keeps the emplace below from replacing a promise that a caller still waits on.
  if (pending_) return pending_->GetFuture();
  // A default PlatformAccount has the outcome Faulted, so this request fails at once without
  // showing the dialog.
  if (!configuration.requestIdToken) return engine::Future<PlatformAccount>::Ready({});
  pending_.emplace();
  choosing_ = false;
  recent_ = LoadAccounts(engine().options().prefsDir);
  gameObject().SetActive(true);
  if (engine::GameObject* error = platformAccountError.get()) error->SetActive(false);
  ShowRecent();
  if (engine::InputField* field = platformAccountName.get()) {
    field->SetText(recent_.empty() ? "" : recent_.front());
    field->Focus();
  }
  return pending_->GetFuture();
}

void PlatformAccountDialog::ShowRecent() {
  for (size_t i = 0; i < recentAccounts.size(); ++i) {
    engine::Button* button = recentAccounts[i].get();
    if (!button) continue;
    // The file may hold more accounts than are shown: with five accounts and four buttons, the
    // first three are labelled and the fourth is hidden.
    bool used = i < recent_.size() && i < kRecentShown;
    button->gameObject().SetActive(used);
    if (!used) continue;
    if (auto* label = button->gameObject().GetComponentInChildren<engine::Text>())
      label->text = recent_[i];
  }
}

void PlatformAccountDialog::UsePlatformAccount() {
  if (engine::InputField* field = platformAccountName.get()) StartTask(Choose(field->text()));
}

void PlatformAccountDialog::ChooseRecent(int index) {
  if (index >= 0 && static_cast<size_t>(index) < recent_.size()) StartTask(Choose(recent_[index]));
}

void PlatformAccountDialog::CancelPlatformAccount() {
  // Once a token request is under way a cancel is ignored, and Choose gives the answer.
  if (!choosing_) Finish({PlatformAccount::Outcome::Cancelled, {}, {}});
}

// The name is taken by value because the coroutine still needs it after the await, when the
// caller's string may be gone.
engine::Task PlatformAccountDialog::Choose(std::string account) {
  if (!pending_ || choosing_) co_return;
  if (!IsAccountName(account)) {
    // Switching the error off first activates it anew when it is already showing. The request
    // stays open, so the player can correct the name.
    if (engine::GameObject* error = platformAccountError.get())
      error->SetActive(false), error->SetActive(true);
    co_return;
  }
  Services* services = Services::Of(engine());
  if (!services || !services->auth) {
    Finish({PlatformAccount::Outcome::Faulted, account, {}});
    co_return;
  }
  // Set before the await, so a second press meanwhile returns at the top and does not ask for
  // another token.
  choosing_ = true;
  auto token = co_await services->auth->RequestDevIdToken(account);
  choosing_ = false;
  if (!token.ok()) {
    engine::log::Warn("platform account {}: no ID token ({})", account, token.error().kind);
    Finish({PlatformAccount::Outcome::Faulted, account, {}});
    co_return;
  }
  // This comes before Finish, which may end this task by hiding the dialog. Accounts that got no
  // token are not remembered.
  RememberAccount(engine().options().prefsDir, account);
  Finish({PlatformAccount::Outcome::Signed, account, token.value()});
}

// Hiding the dialog ends the task that may be calling this, so the answer
// is handed over first.
void PlatformAccountDialog::Finish(PlatformAccount result) {
  if (!pending_) return;
  auto promise = std::move(*pending_);
  // Cleared before the answer goes out, so a further Finish for the same request returns at once.
  pending_.reset();
  promise.SetValue(std::move(result));
  gameObject().SetActive(false);
}

bool PlatformAccountDialog::IsAccountName(const std::string& account) {
  if (account.empty() || account.size() > kMaxAccountLength) return false;
  // The test works on bytes, so a name with any non-ASCII letter fails.
  return std::all_of(account.begin(), account.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-' || c == '@';
  });
}

std::vector<std::string> PlatformAccountDialog::LoadAccounts(const std::string& prefsDir) {
  std::vector<std::string> out;
  std::string text;
  if (prefsDir.empty() || !engine::ReadWholeFile(AccountsFile(prefsDir), text)) return out;
  // With exceptions turned off, malformed text gives a discarded value, which is not an object and
  // takes the warning path below.
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object() || !json.contains("accounts") || !json["accounts"].is_array()) {
    engine::log::Warn("{}: not a list of platform accounts; starting with none",
                      AccountsFile(prefsDir));
    return out;
  }
  // Entries that are not strings or not valid account names are skipped; the rest keep their
  // order.
  for (auto& a : json["accounts"])
    if (a.is_string() && IsAccountName(a.get<std::string>())) out.push_back(a.get<std::string>());
  return out;
}

void PlatformAccountDialog::RememberAccount(const std::string& prefsDir,
                                            const std::string& account) {
  if (prefsDir.empty()) return;
  auto accounts = LoadAccounts(prefsDir);
  // Erasing first moves a known account to the front instead of listing it twice: a, b, c with c
  // chosen becomes c, a, b. The resize then drops the oldest entries.
  std::erase(accounts, account);
  accounts.insert(accounts.begin(), account);
  if (accounts.size() > kAccountsKept) accounts.resize(kAccountsKept);
  std::string error;
  if (!engine::WriteFileAtomically(AccountsFile(prefsDir),
                                   nlohmann::json{{"accounts", accounts}}.dump(1), error))
    engine::log::Warn("platform accounts not kept: {}", error);
}

}  // namespace game

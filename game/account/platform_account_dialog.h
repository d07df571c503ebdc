#pragma once
// The desktop's platform-account sign-in: a small dialog where the player
// chooses one of the local platform accounts or types a new one; the cloud
// service's development issuer then signs an ID token for it. On a phone
// the platform's own account picker stands here.

#include "engine/core/component.h"
#include "engine/core/future.h"
#include "engine/core/ref.h"

#include <optional>
#include <string>
#include <vector>

namespace engine {
class Button;
class InputField;
}  // namespace engine

namespace game {

// What the federated sign-in asks the platform for.
struct SignInConfiguration {
  std::string webClientId;
  bool requestEmail = true;
  bool requestIdToken = true;
  bool useGameSignIn = false;
};

struct PlatformAccount {
  enum class Outcome { Signed, Faulted, Cancelled };
  Outcome outcome = Outcome::Faulted;
  std::string account;
  std::string idToken;
};

class PlatformAccountDialog final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "PlatformAccountDialog";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;

  static constexpr size_t kRecentShown = 3;
  static constexpr size_t kMaxAccountLength = 64;

  engine::Ref<engine::InputField> platformAccountName;
  // Buttons that choose one of the recent accounts, most recent first.
  std::vector<engine::Ref<engine::Button>> recentAccounts;
  engine::Ref<engine::GameObject> platformAccountError;

  // Shows the dialog; completes when the player has chosen (and the token
  // is issued), cancelled, or the token could not be had. A request made
  // while one is open shares its answer.
  engine::Future<PlatformAccount> RequestAccount(const SignInConfiguration& configuration);

  void UsePlatformAccount();
  void ChooseRecent(int index);
  void CancelPlatformAccount();

  // The local accounts, most recent first, kept beside the preferences.
  static std::vector<std::string> LoadAccounts(const std::string& prefsDir);
  static void RememberAccount(const std::string& prefsDir, const std::string& account);
  // The characters the development issuer accepts, 1..64 of them.
  static bool IsAccountName(const std::string& account);

 private:
  engine::Task Choose(std::string account);
  void Finish(PlatformAccount result);
  void ShowRecent();

  std::optional<engine::Promise<PlatformAccount>> pending_;
  std::vector<std::string> recent_;
  bool choosing_ = false;
};

}  // namespace game

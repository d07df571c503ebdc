#pragma once
// The account controller of the sign-in scene: the first start goes to the
// training course; later starts sign in (automatically from the remembered
// sign-in, or through the sign-in, registration and platform-account
// controls), give a new player a record, and hand over to the connection
// panel. It lives on across scene changes and keeps the signed-in user for
// the rest of the run.

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene.h"
#include "game/account/platform_account_dialog.h"
#include "platform/cloud/auth.h"

#include <memory>
#include <optional>
#include <string>

namespace engine {
class Animator;
class Button;
class InputField;
class Text;
}  // namespace engine
namespace platform::cloud {
class Database;
}
namespace game::text {
class Translator;
}

namespace game {

class AccountManager final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "AccountManager";
  std::string_view TypeName() const override { return kTypeName; }
  AccountManager();
  ~AccountManager() override;
  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void OnEnable() override;

  // The controller of the latest entry into the sign-in scene.
  static inline engine::Instance<AccountManager> Instance;
  // The signed-in user of this run: set by every successful sign-in and
  // kept for the rest of the run (null before the first one); a run signed
  // in before its first scene has the service's user. Every cloud path
  // takes its user identifier from here.
  static const platform::cloud::User* user(engine::Engine& engine);
  // Sign-out: forgets the remembered e-mail, password and platform-account
  // flag together, so the next start waits for the player.
  static void ForgetRememberedSignIn(engine::Engine& engine);

  // Remembered sign-in, read at start.
  std::string email, password, gToken;
  // The new player's record being created.
  std::string ID, colorPers;
  std::string message;
  std::unique_ptr<text::Translator> translator;
  int dependencyStatus = -1;  // 0: the cloud services are available
  platform::cloud::Auth* auth = nullptr;
  platform::cloud::Database* DBreference = nullptr;
  std::string webClientId;
  SignInConfiguration configuration;

  engine::Ref<engine::GameObject> logIn, singIn, authUI;
  engine::Ref<engine::GameObject> connectionUI, connectionButton, loadbar, aythText;
  engine::Ref<engine::GameObject> setNameUI;
  engine::Ref<engine::InputField> nickname;
  engine::Ref<engine::Text> TextId;
  engine::Ref<engine::GameObject> errorBox, confirmBox, loadMenu;
  engine::Ref<engine::Text> errorText, confirmText;
  engine::Ref<engine::Animator> anim;
  engine::Ref<engine::InputField> emailLoginField, passwordLoginField;
  engine::Ref<engine::InputField> emailRegisterField, passwordRegisterField, repeatPassRegField;
  engine::Ref<engine::Button> platformSignInButton;
  engine::Ref<PlatformAccountDialog> platformAccount;

  // Bound to controls.
  void LoginButton();
  void RegisterButton();
  void SignInWithPlatformAccount();
  void LoadFirstTime();
  void checkSave();
  void ClineUp();
  void SignOut();

  engine::Task Login(std::string _email, std::string _password);
  engine::Task Register(std::string _email, std::string _password, std::string _repeatPass);
  engine::Task LoginInGame(std::string _userID);

 private:
  engine::Task StartServices();
  void InitializeServices();
  void OnSignIn();
  engine::Task OnAuthenticationFinished(engine::Future<PlatformAccount> task);
  engine::Task SignInWithPlatformToken(std::string idToken);
  engine::Task UpdateUsername(std::string _username, std::string _userID);
  engine::Task UpdateUsername_lowercase(std::string _username, std::string _userID);
  engine::Task UpdateUserId(std::string _userId, std::string _userID);
  engine::Task UpdateColorPers(std::string _colorPers, std::string _userID);
  engine::Task UpdateAccountId(std::string _userID);
  engine::Task WriteRecordKey(std::string userId, const char* key, std::string value);

  void ShowConnectionPanel();
  void ShowError(const std::string& text);
  void ShowConfirmation(const std::string& text);
  void FadeIn();

  std::optional<platform::cloud::User> user_;
  bool staying_ = false;  // not on the first start's way to the course
};

}  // namespace game

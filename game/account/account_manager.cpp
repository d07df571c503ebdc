/*
 * Takes the player from program start to a signed-in pilot. Awake loads the remembered sign-in,
 * and StartServices checks the cloud services before it publishes them in auth and DBreference,
 * which stay null if the check fails. Sign-in by e-mail or platform account sets user_ and ends in
 * LoginInGame, which shows the connection panel for a known player or the name form for a new one.
 * LoadFirstTime then writes the new player's record. The network steps are tasks that run over
 * several frames, so screens change while writes may still be under way.
 */
#include "game/account/account_manager.h"

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/task.h"
#include "engine/device/credential_store.h"
#include "engine/device/prefs.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui.h"
#include "game/account/new_pilot.h"
#include "game/cloud/cloud_layout.h"
#include "game/shell/prefs_keys.h"
#include "game/shell/services.h"
#include "game/shell/shell.h"
#include "game/text/translator.h"
#include "platform/cloud/database.h"

namespace game {
namespace {

using platform::cloud::AuthError;

// Ten thousand players in a hundred million IDs make a refusal rare; a run
// of them means something else is wrong.
constexpr int kPlayerIdDraws = 20;

// A reference the scene left empty, or whose object is gone, is passed over.
void SetActive(const engine::Ref<engine::GameObject>& object, bool active) {
  if (engine::GameObject* o = object.get()) o->SetActive(active);
}

// Switching off and on replays the box's appearance even when it is up.
void Reshow(const engine::Ref<engine::GameObject>& box) {
  SetActive(box, false);
  SetActive(box, true);
}

void Clear(const engine::Ref<engine::InputField>& field) {
  if (engine::InputField* f = field.get()) f->SetText({});
}

// A missing field reads as empty text, so the caller needs no test of its own.
std::string TextOf(const engine::Ref<engine::InputField>& field) {
  engine::InputField* f = field.get();
  return f ? f->text() : std::string();
}

// The cast is unchecked: whatever is published under this type name must be an AccountManager.
// Null stays null.
AccountManager* CurrentController(engine::Engine& engine) {
  return static_cast<AccountManager*>(
      engine.persistentScene().Published(AccountManager::kTypeName));
}

}  // namespace

AccountManager::AccountManager() = default;
AccountManager::~AccountManager() = default;

void AccountManager::Fields(engine::FieldVisitor& v) {
  v("email", email);
  v("gToken", gToken);
  v("ID", ID);
  v("colorPers", colorPers);
  v("message", message);
  v("dependencyStatus", dependencyStatus);
  v("webClientId", webClientId);
  v("logIn", logIn), v("singIn", singIn), v("authUI", authUI);
  v("connectionUI", connectionUI), v("connectionButton", connectionButton), v("loadbar", loadbar);
  v("aythText", aythText);
  v("setNameUI", setNameUI), v("nickname", nickname), v("TextId", TextId);
  v("errorBox", errorBox), v("errorText", errorText), v("confirmBox", confirmBox),
      v("confirmText", confirmText);
  v("loadMenu", loadMenu), v("anim", anim);
  v("emailLoginField", emailLoginField), v("passwordLoginField", passwordLoginField);
  v("emailRegisterField", emailRegisterField), v("passwordRegisterField", passwordRegisterField);
  v("repeatPassRegField", repeatPassRegField);
  v("platformSignInButton", platformSignInButton), v("platformAccount", platformAccount);
  // Shows the signed-in uid, or an empty string when nobody is signed in. Writing it has no
  // effect.
  v.Property<std::string>(
      "user", [this] { return user_ ? user_->uid : std::string(); }, [](std::string) {});
  // The strings are the names by which these operations are found, so they must stay in step with
  // whatever refers to them.
  v.Method("LoginButton", [this] { LoginButton(); });
  v.Method("RegisterButton", [this] { RegisterButton(); });
  v.Method("SignInWithPlatformAccount", [this] { SignInWithPlatformAccount(); });
  v.Method("LoadFirstTime", [this] { LoadFirstTime(); });
  v.Method("checkSave", [this] { checkSave(); });
  v.Method("ClineUp", [this] { ClineUp(); });
  v.Method("SignOut", [this] { SignOut(); });
}

const platform::cloud::User* AccountManager::user(engine::Engine& engine) {
  // The result points into the controller's own user_, so it should be used at once and not kept
  // across a new sign-in or the controller's end.
  if (AccountManager* current = CurrentController(engine); current && current->user_)
    return &*current->user_;
  // A run that signed in before its first scene (--user) has no controller.
  Services* services = Services::Of(engine);
  if (services && services->auth && services->auth->CurrentUser())
    return &*services->auth->CurrentUser();
  return nullptr;
}

// Removes all that StartServices looks at to sign in by itself, so the next start waits for the
// player. A session already running is not ended here.
void AccountManager::ForgetRememberedSignIn(engine::Engine& engine) {
  engine.prefs().DeleteKey(prefs::kEmail);
  engine.prefs().DeleteKey(prefs::kFederated);
  engine.credentials().Delete(prefs::kPassword);
  engine.prefs().Save();
}

void AccountManager::Awake() {
  // First start: the course comes before anything else, sign-in included.
  Services* services = Services::Of(engine());
  // A run without services counts as a normal start and takes the training route too.
  bool route = !services || services->startupRoute;
  // An empty value means the course has not been done. The early return leaves staying_ false and
  // starts no sign-in.
  if (route && engine().prefs().GetString(prefs::kTraining).empty()) {
    engine().scenes().LoadScene(kSceneTraining);
    return;
  }
  email = engine().prefs().GetString(prefs::kEmail);
  // The password is kept in the credential store, apart from the ordinary preferences that hold
  // the address.
  password = engine().credentials().Get(prefs::kPassword);
  gToken = engine().prefs().GetString(prefs::kFederated);
  translator = std::make_unique<text::Translator>(engine().locale());
  webClientId = SKYDUEL_WEB_CLIENT_ID;

  // The controller of an earlier entry hands over the run's user and goes.
  if (AccountManager* previous = CurrentController(engine()); previous && previous != this) {
    // Copied before the old object is destroyed, so a player who returns to this scene is still
    // signed in.
    user_ = previous->user_;
    Destroy(previous->gameObject());
  }
  staying_ = true;
  engine().DontDestroyOnLoad(gameObject());
  Instance.Set(this);
  StartTask(StartServices());
}

void AccountManager::OnEnable() {
  // Only a controller that got past the training check is kept across scene loads.
  if (staying_) engine().DontDestroyOnLoad(gameObject());
}

engine::Task AccountManager::StartServices() {
  // Asks for an ID token because SignInWithPlatformToken passes one on to the auth service.
  configuration = {.webClientId = webClientId,
                   .requestEmail = true,
                   .requestIdToken = true,
                   .useGameSignIn = false};
  Services* services = Services::Of(engine());
  if (!services || !services->auth || !services->database) {
    engine::log::Warn("sign-in: this run has no cloud services");
    co_return;
  }
  auto check = co_await services->auth->CheckAvailability();
  // 0 means available, 1 means the check failed.
  dependencyStatus = check.ok() ? 0 : 1;
  if (!check.ok()) {
    engine::log::Warn("cloud services not available: {} ({})", check.error().kind,
                      check.error().message);
    co_return;
  }
  engine::log::Info("cloud services available, status {}", dependencyStatus);
  // From here on auth and DBreference are set. Every return above leaves them null, which the
  // sign-in tasks test for.
  InitializeServices();
  // A remembered address and password win; the platform account is tried only when one of the two
  // is missing.
  if (!email.empty() && !password.empty()) {
    StartTask(Login(email, password));
  } else if (!gToken.empty()) {
    if (engine::Button* button = platformSignInButton.get()) {
      // Goes through the button as a finger would, so its listeners run. Without a button in the
      // scene the sign-in is called directly.
      button->Press(engine::Ui::kScriptPointer);
      button->Release(engine::Ui::kScriptPointer, true);
    } else {
      SignInWithPlatformAccount();
    }
  }
}

// Precondition: StartServices has found the services and their check has passed, as nothing is
// tested here.
void AccountManager::InitializeServices() {
  Services* services = Services::Of(engine());
  auth = services->auth;
  DBreference = services->database;
}

void AccountManager::LoginButton() {
  StartTask(Login(TextOf(emailLoginField), TextOf(passwordLoginField)));
}

void AccountManager::RegisterButton() {
  StartTask(Register(TextOf(emailRegisterField), TextOf(passwordRegisterField),
                     TextOf(repeatPassRegField)));
}

// The strings are taken by value because the task outlives its caller; a reference could dangle
// once the first co_await suspends.
engine::Task AccountManager::Login(std::string _email, std::string _password) {
  // Without the services (the check failed) there is nobody to ask.
  if (!auth) {
    ShowError(translator->ErrorConnection());
    co_return;
  }
  auto result = co_await auth->SignInWithEmail(_email, _password);
  if (!result.ok()) {
    engine::log::Warn("sign-in failed: {}", result.error().kind);
    std::string text;
    switch (platform::cloud::AuthErrorOf(result.error())) {
      case AuthError::InvalidEmail:
        text = translator->ErrorFormMail();
        break;
      case AuthError::WrongPassword:
        text = translator->ErrorPassword();
        break;
      case AuthError::UserNotFound:
        text = translator->ErrorPilot();
        break;
      case AuthError::MissingEmail:
        text = translator->ErrorEmail();
        break;
      case AuthError::MissingPassword:
        text = translator->ErrorNonPassword();
        break;
      case AuthError::TooManyAttempts:
        text = translator->ErrorTooManyAttempts();
        break;
      // Any error without a text of its own is shown as connection trouble. The log line above
      // keeps the real kind.
      default:
        text = translator->ErrorConnection();
        break;
    }
    ShowError(text);
    co_return;
  }
  user_ = result.value();
  // Stored only after the service accepted them, so a mistyped password is never remembered for
  // the next start.
  engine().prefs().SetString(prefs::kEmail, _email);
  engine().credentials().Set(prefs::kPassword, _password);
  engine().prefs().Save();
  StartTask(LoginInGame(user_->uid));
}

// Creates the account but does not enter the game: on success the player is sent to the login
// form, and Login is what stores the address and password. The passwords are compared first,
// before any fade or request.
engine::Task AccountManager::Register(std::string _email, std::string _password,
                                      std::string _repeatPass) {
  if (_password != _repeatPass) {
    ShowError(translator->PasswordsDoNotMatch());
    co_return;
  }
  // The overlay is switched half a second after the fade is triggered, here and at each exit
  // below.
  FadeIn();
  co_await engine::Wait(0.5);
  SetActive(loadMenu, true);
  // Does not return at once: the overlay is already up and must be taken down by the shared ending
  // below.
  if (!auth) {
    message = translator->ErrorConnection();
  } else {
    auto result = co_await auth->CreateUserWithEmail(_email, _password);
    if (result.ok()) {
      user_ = result.value();
      // No name is passed yet; the player chooses one after the first sign-in, in LoadFirstTime.
      auto update = co_await auth->UpdateProfile(std::nullopt);
      if (!update.ok()) {
        // Nothing to tell the player; the overlay goes so the screen stays usable.
        engine::log::Warn("profile update after registration failed: {}", update.error().kind);
        FadeIn();
        co_await engine::Wait(0.5);
        SetActive(loadMenu, false);
        co_return;
      }
      // With the half seconds before and after, a successful registration takes at least 0.5 + 1 +
      // 0.5 = 2 seconds plus the time of the requests.
      co_await engine::Wait(1);
      FadeIn();
      co_await engine::Wait(0.5);
      SetActive(loadMenu, false);
      SetActive(logIn, true);
      SetActive(singIn, false);
      ShowConfirmation(translator->SuccessRegistration());
      co_return;
    }
    engine::log::Warn("registration failed: {}", result.error().kind);
    // ErrorConnection first: it picks the language the next five answer in.
    message = translator->ErrorConnection();
    switch (platform::cloud::AuthErrorOf(result.error())) {
      case AuthError::EmailAlreadyInUse:
        message = translator->EmailAlreadyInUse();
        break;
      case AuthError::InvalidEmail:
        message = translator->InvalidEmail();
        break;
      case AuthError::WeakPassword:
        message = translator->WeakPassword();
        break;
      case AuthError::MissingEmail:
        message = translator->MissingEmail();
        break;
      case AuthError::MissingPassword:
        message = translator->MissingPassword();
        break;
      // Keeps the connection text set before the switch.
      default:
        break;
    }
  }
  // Shared by a refused registration and a run without auth. The error box comes last, once the
  // overlay is gone.
  co_await engine::Wait(1);
  FadeIn();
  co_await engine::Wait(0.5);
  SetActive(loadMenu, false);
  ShowError(message);
}

void AccountManager::SignInWithPlatformAccount() {
  OnSignIn();
}

void AccountManager::OnSignIn() {
  // Set again on each attempt, so the request does not depend on what the configuration held
  // before.
  configuration.useGameSignIn = false;
  configuration.requestIdToken = true;
  PlatformAccountDialog* dialog = platformAccount.get();
  if (!dialog) {
    engine::log::Warn("no platform account sign-in in this scene");
    return;
  }
  // RequestAccount returns a future at once; the task waits for the player's choice.
  StartTask(OnAuthenticationFinished(dialog->RequestAccount(configuration)));
}

engine::Task AccountManager::OnAuthenticationFinished(engine::Future<PlatformAccount> task) {
  PlatformAccount account = co_await task;
  // Cancelling and failing both leave the screen as it is, with only a log line.
  if (account.outcome != PlatformAccount::Outcome::Signed) {
    engine::log::Info(
        "platform account sign-in {}",
        account.outcome == PlatformAccount::Outcome::Cancelled ? "cancelled" : "failed");
    co_return;
  }
  StartTask(SignInWithPlatformToken(account.idToken));
  // Merely a mark that StartServices tests for being non-empty. The ID token itself is not stored
  // here.
  engine().prefs().SetString(prefs::kFederated, "true");
}

// Ends like Login, with user_ set and LoginInGame started, but a failure is logged without an
// error box.
engine::Task AccountManager::SignInWithPlatformToken(std::string idToken) {
  if (!auth) co_return;
  auto result = co_await auth->SignInWithIdToken(idToken);
  if (!result.ok()) {
    engine::log::Warn("sign-in with the platform account failed: {}", result.error().kind);
    co_return;
  }
  user_ = result.value();
  StartTask(LoginInGame(user_->uid));
}

engine::Task AccountManager::LoginInGame(std::string _userID) {
  if (!DBreference) co_return;
  auto record = co_await DBreference->Get(cloud::UserPath(_userID));
  // A failed read must not pass for a missing record, or a known player would be asked for a name
  // and have the record overwritten.
  if (!record.ok()) {
    engine::log::Warn("reading the player's record failed: {}", record.error().kind);
    co_return;
  }
  if (record.value().Exists()) {
    // A record whose player ID was refused before IDs were drawn again gets
    // one now: battle requests and private rooms need it.
    std::optional<std::string> playerId = record.value().Child(cloud::kUserId).AsString();
    // A missing key, a value that is not a string and an empty string all count as no ID. The
    // write runs on its own, and the panel does not wait for it.
    if (!playerId || playerId->empty())
      StartTask(UpdateUserId(account::DrawPlayerId(engine().random()), _userID));
    ShowConnectionPanel();
    co_return;
  }
  SetActive(connectionUI, false);
  // The sign-in controls go too, so that Tab and Enter reach only the name.
  SetActive(authUI, false);
  SetActive(setNameUI, true);
  // Drawn now so the form can show it, but not written until LoadFirstTime, so leaving the form
  // stores no ID.
  ID = account::DrawPlayerId(engine().random());
  if (engine::Text* shown = TextId.get()) shown->text = "ID: " + ID;
  colorPers = account::DrawPilotColour(engine().random());
  engine().prefs().SetString(prefs::kFireButton, "both");
  if (engine::InputField* field = nickname.get()) field->Focus();
}

void AccountManager::LoadFirstTime() {
  std::optional<std::string> name = account::StoredPilotName(TextOf(nickname));
  // A refused name leaves the form open for another try, and nothing has been written yet.
  if (!name) {
    ShowError(translator->PilotOnlyLettersAndDigits());
    return;
  }
  if (!user_) return;
  std::string uid = user_->uid;
  // Started and left alone: neither this nor the tasks below are waited for, so they may finish in
  // any order and one can fail without stopping the others.
  if (auth) (void)auth->UpdateProfile(*name);
  StartTask(UpdateUsername(*name, uid));
  StartTask(UpdateUsername_lowercase(cloud::LowercaseName(*name), uid));
  // Passes the ID on show. If it is taken, UpdateUserId replaces both the member and the text
  // later.
  StartTask(UpdateUserId(ID, uid));
  StartTask(UpdateColorPers(colorPers, uid));
  StartTask(UpdateAccountId(uid));
  SetActive(setNameUI, false);
  ShowConnectionPanel();
}

engine::Task AccountManager::UpdateUsername(std::string _username, std::string _userID) {
  co_await WriteRecordKey(std::move(_userID), cloud::kUsername, std::move(_username));
}

engine::Task AccountManager::UpdateUsername_lowercase(std::string _username, std::string _userID) {
  co_await WriteRecordKey(std::move(_userID), cloud::kUsernameLowercase, std::move(_username));
}

// The two parameters differ only in case: _userId is the player ID to store, _userID the account
// uid that names the record.
engine::Task AccountManager::UpdateUserId(std::string _userId, std::string _userID) {
  // No two players hold one ID: the service refuses one that is taken, and
  // another is drawn until one is free.
  for (int draw = 1; DBreference; ++draw) {
    auto done = co_await DBreference->Set(cloud::UserPath(_userID, cloud::kUserId),
                                          platform::cloud::Value::String(_userId));
    if (done.ok()) co_return;
    // Only a refusal leads to another draw; an error such as a lost connection ends the task at
    // once. Draws count from 1, so with a limit of 20 the twentieth refusal is the last.
    if (!platform::cloud::IsDenied(done.error()) || draw == kPlayerIdDraws) {
      engine::log::Warn("writing the player ID failed after {} draws: {}", draw, done.error().kind);
      co_return;
    }
    engine::log::Info("player ID {} belongs to another player; drawing again", _userId);
    _userId = account::DrawPlayerId(engine().random());
    // Keeps the member and the shown text equal to the ID the next round tries to store.
    ID = _userId;
    if (engine::Text* shown = TextId.get()) shown->text = "ID: " + ID;
  }
}

engine::Task AccountManager::UpdateColorPers(std::string _colorPers, std::string _userID) {
  co_await WriteRecordKey(std::move(_userID), cloud::kColorPers, std::move(_colorPers));
}

engine::Task AccountManager::UpdateAccountId(std::string _userID) {
  // The uid is both the record's path and the stored value. The copy lets each argument be moved
  // from a string of its own.
  std::string uid = _userID;
  co_await WriteRecordKey(std::move(uid), cloud::kAccountId, std::move(_userID));
}

// Writes a single key below the player's path. The key is a bare pointer held across the co_await,
// so it must be a constant that outlives the task. A failure is logged and not tried again.
engine::Task AccountManager::WriteRecordKey(std::string userId, const char* key,
                                            std::string value) {
  if (!DBreference) co_return;
  auto done = co_await DBreference->Set(cloud::UserPath(userId, key),
                                        platform::cloud::Value::String(value));
  if (!done.ok())
    engine::log::Warn("writing {} of the new player failed: {}", key, done.error().kind);
}

// Leads back from the connection panel to the sign-in controls; despite its name it neither checks
// nor saves anything.
void AccountManager::checkSave() {
  SetActive(connectionUI, false);
  SetActive(authUI, true);
}

// The address in the login form is left in place; the passwords and the registration address go.
void AccountManager::ClineUp() {
  Clear(passwordLoginField);
  Clear(emailRegisterField);
  Clear(passwordRegisterField);
  Clear(repeatPassRegField);
}

void AccountManager::SignOut() {
  // The outcome is not waited for. The remembered sign-in is a separate matter, removed by
  // ForgetRememberedSignIn.
  if (auth) (void)auth->SignOut();
}

// The common end of both paths in: a known player from LoginInGame and a new one from
// LoadFirstTime. It starts with the load bar showing and the button hidden.
void AccountManager::ShowConnectionPanel() {
  SetActive(authUI, false);
  SetActive(connectionUI, true);
  SetActive(connectionButton, false);
  SetActive(loadbar, true);
  SetActive(aythText, false);
}

void AccountManager::ShowError(const std::string& text) {
  // The text is set before the box is shown again, so it never appears with the previous message.
  if (engine::Text* t = errorText.get()) t->text = text;
  Reshow(errorBox);
}

void AccountManager::ShowConfirmation(const std::string& text) {
  if (engine::Text* t = confirmText.get()) t->text = text;
  Reshow(confirmBox);
}

void AccountManager::FadeIn() {
  // The trigger's name has to match one in the scene's animator. Without an animator the fade is
  // left out, and the waits in Register still run.
  if (engine::Animator* a = anim.get()) a->SetTrigger("FadeIn");
}

}  // namespace game

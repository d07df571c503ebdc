// The sign-in scene against a real skyduel-cloud: registration, e-mail and
// platform-account sign-in, the new pilot, the remembered sign-in, and the
// messages of every failure the player must act on.
#include "engine/anim/animator.h"
#include "engine/device/credential_store.h"
#include "engine/device/prefs.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input.h"
#include "engine/ui/selectable.h"
#include "game/account/account_manager.h"
#include "game/text/translator.h"
#include "tests/engine/support/engine_fixture.h"
#include "tests/integration/cloud/cloud_process.h"
#include "tests/integration/cloud/test_client.h"
#include "tests/integration/game/game_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace skyduel::test {
namespace {

// Reads the bytes unchanged; a file that can't be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test gets its own server and its own prefs folder, and the runs inside one test share both.
// That is how a later start finds what an earlier one remembered. A run should be gone before the
// next one opens the folder, hence the blocks in the longer tests.
class SignInScene : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    prefsDir_ = enginetest::MakeTempDir("signin");
    engine::Prefs prefs(prefsDir_);
    // Saved to disk before any game starts, because each run opens the folder for itself.
    prefs.SetString("Training", "true");
    ASSERT_TRUE(prefs.Save());
  }
  void TearDown() override {
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of the teardown.
    std::filesystem::remove_all(prefsDir_, ec);
  }

  // Every call is a new start of the game at scene 0 over the same server and folder, so calling
  // it twice in a test stands for closing the game and opening it again.
  std::unique_ptr<GameRun> Run(const std::string& locale = "en_US") {
    auto run = std::make_unique<GameRun>(server_.Url(), prefsDir_, locale);
    run->Start(0);
    return run;
  }
  // Waits for the services check, so a press is not lost to a missing client.
  static void Ready(GameRun& run) {
    // A failed ASSERT in a helper returns from the helper only; the test records the failure and
    // goes on.
    ASSERT_TRUE(run.Until(
        [&] { return game::AccountManager::Instance && game::AccountManager::Instance->auth; }));
  }
  // A missing object or text gives a readable marker instead of a null pointer, so the failed
  // comparison names what was not found.
  static std::string Text(GameRun& run, const std::string& name) {
    auto* o = run.Object(name);
    auto* t = o ? o->GetComponent<engine::Text>() : nullptr;
    return t ? t->text : "<no text " + name + ">";
  }
  // The message the error box shows after `action`; the box is closed again.
  static std::string ErrorAfter(GameRun& run, const std::function<void()>& action) {
    // The box must be closed when this is called, or the wait ends at once with the old message.
    // The text is read before the click that closes the box, and the extra frame lets that click
    // take effect.
    action();
    if (!run.Until([&] { return run.Shown("errorBox"); })) return "<no error box>";
    std::string text = Text(run, "errorText");
    run.Click("ErrorBoxOk");
    run.Frame();
    return text;
  }
  // Makes the account through a run that is never started and isn't given prefsDir_. The server
  // then knows the player, while the test's own folder remembers nothing of the sign-up.
  void SignUp(const std::string& email, const std::string& password) {
    GameRun raw(server_.Url(), "");
    auto r = raw.Await(raw.auth().CreateUserWithEmail(email, password));
    ASSERT_TRUE(r.ok()) << r.error().kind;
  }

  CloudProcess server_;
  std::string prefsDir_;
};

TEST_F(SignInScene, RegistrationThenSignInCreatesTheNewPilotAndTheNextStartSignsInAlone) {
  const std::string email = "new.pilot@example.com", password = "correct horse 7";
  std::string uid;
  {
    auto run = Run();
    Ready(*run);
    // The panel named logIn is the sign-in one and singIn is the registration one; the checks in
    // this file rely on that reading.
    EXPECT_TRUE(run->Shown("logIn"));
    EXPECT_FALSE(run->Shown("singIn"));
    run->Click("ToRegisterButton");
    run->Type("emailRegisterField", email);
    run->Type("passwordRegisterField", password);
    run->Type("repeatPassRegField", password);
    run->Click("RegisterButton");
    // Awaited before the confirmation, because the overlay is shown only while the request is
    // under way and is gone by the time the box appears.
    ASSERT_TRUE(run->Until([&] { return run->Shown("loadMenu"); }))
        << "the loading overlay shows while it runs";
    ASSERT_TRUE(run->Until([&] { return run->Shown("confirmBox"); }));
    // Built from the run's own locale, so the expected text is in the language the scene shows.
    game::text::Translator translator(run->engine().locale());
    EXPECT_EQ(Text(*run, "confirmText"), translator.SuccessRegistration());
    EXPECT_FALSE(run->Shown("loadMenu"));
    EXPECT_TRUE(run->Shown("logIn"));
    EXPECT_FALSE(run->Shown("singIn"));
    EXPECT_EQ(run->engine().prefs().GetString("email"), "") << "registration remembers nothing";
    run->Click("ConfirmBoxOk");

    // Registration ends back at the sign-in panel, so the new player still has to sign in by hand.
    run->Type("emailLoginField", email);
    run->Type("passwordLoginField", password);
    run->Click("LoginButton");
    ASSERT_TRUE(run->Until([&] { return run->Shown("setNameUI"); }))
        << "a new player chooses a name";
    const platform::cloud::User* user = game::AccountManager::user(run->engine());
    ASSERT_NE(user, nullptr);
    // Copied out of the run, because the next block compares it after this engine is gone.
    uid = user->uid;
    // Kept from before the record exists, to prove later that the ID stored is the one the player
    // was shown.
    std::string shownId = Text(*run, "TextId");
    // The whole text must match, with exactly eight digits: "ID: 01234567" passes and "ID:
    // 1234567" doesn't.
    EXPECT_TRUE(std::regex_match(shownId, std::regex("ID: [0-9]{8}"))) << shownId;
    EXPECT_EQ(run->engine().prefs().GetString("FireButton"), "both");

    // A refused name keeps the panel open.
    EXPECT_EQ(ErrorAfter(*run, [&] { run->Type("nickname", "1Ab"), run->Click("LoadFirstTime"); }),
              translator.PilotOnlyLettersAndDigits());
    EXPECT_TRUE(run->Shown("setNameUI"));

    // Tests how a name is tidied. The record checked below holds "Ab_Cd": the outer spaces are
    // gone, the three inner ones became one underscore, and the third word was dropped.
    run->Type("nickname", "  Ab   Cd   Ef ");
    run->Click("LoadFirstTime");
    // One frame is enough, since the panels change without waiting for the database. The record
    // itself may arrive later and is polled for below.
    run->Frame();
    EXPECT_FALSE(run->Shown("setNameUI"));
    EXPECT_FALSE(run->Shown("authUI"));
    EXPECT_TRUE(run->Shown("connectionUI"));
    EXPECT_TRUE(run->Shown("loadbar"));
    EXPECT_FALSE(run->Shown("connectionButton"));
    EXPECT_FALSE(run->Shown("aythText"));

    // Exactly the five keys of a new record.
    platform::cloud::Snapshot record;
    // Polls because the keys may not all be there at the first read. A failed read leaves the last
    // good snapshot in place and the wait goes on.
    ASSERT_TRUE(run->Until(
        [&] {
          auto r = run->Await(run->database().Get("users/" + uid));
          if (r.ok()) record = r.value();
          return record.ChildrenCount() == 5;
        },
        10));
    // Five children could still be the wrong five, so the names are compared too, as sets, which
    // leaves their order out of it.
    std::set<std::string> keys;
    for (auto& child : record.Children()) keys.insert(child.Key());
    EXPECT_EQ(keys, (std::set<std::string>{"username", "username_lowercase", "userID", "colorPers",
                                           "accountId"}));
    EXPECT_EQ(record.Child("username").ValueText(), "Ab_Cd");
    EXPECT_EQ(record.Child("username_lowercase").ValueText(), "ab_cd");
    EXPECT_EQ("ID: " + record.Child("userID").ValueText(), shownId);
    EXPECT_EQ(record.Child("accountId").ValueText(), uid);
    std::smatch m;
    // Needs a name of its own: the match results point into this string, so it has to live as long
    // as they are read.
    std::string colour = record.Child("colorPers").ValueText();
    ASSERT_TRUE(std::regex_match(colour, m, std::regex(R"((\d+), (\d+), (\d+))"))) << colour;
    // Group 0 is the whole match, so the parts start at 1. Each must lie between 1 and 254: "1,
    // 254, 30" passes and "0, 12, 30" fails.
    for (int k = 1; k <= 3; ++k)
      EXPECT_TRUE(std::stoi(m[k]) >= 1 && std::stoi(m[k]) <= 254) << colour;

    // The password is remembered, but never in the clear.
    EXPECT_EQ(run->engine().prefs().GetString("email"), email);
    // The credential store gives the password back as typed, while the loop below looks for that
    // same text in the files of the prefs folder and must not find it.
    EXPECT_EQ(run->engine().credentials().Get("password"), password);
    for (auto& file : std::filesystem::directory_iterator(prefsDir_))
      EXPECT_EQ(ReadFile(file.path()).find(password), std::string::npos) << file.path();
  }
  {
    // The next start signs in by itself and finds the record.
    auto run = Run();
    // Nothing is typed or clicked here, so reaching this panel proves that the remembered e-mail
    // and password were used.
    ASSERT_TRUE(run->Until([&] { return run->Shown("connectionUI"); }));
    EXPECT_FALSE(run->Shown("authUI"));
    EXPECT_FALSE(run->Shown("setNameUI"));
    ASSERT_NE(game::AccountManager::user(run->engine()), nullptr);
    EXPECT_EQ(game::AccountManager::user(run->engine())->uid, uid);
    // Clears what the first start stored, which the third start depends on.
    game::AccountManager::ForgetRememberedSignIn(run->engine());
  }
  {
    // After sign-out the sign-in panels wait for the player.
    auto run = Run();
    Ready(*run);
    // Gives an automatic sign-in time to show itself; checked at once, the absence of the
    // connection panel would prove little.
    run->Frames(30);
    EXPECT_TRUE(run->Shown("logIn"));
    EXPECT_FALSE(run->Shown("connectionUI"));
    EXPECT_EQ(run->engine().credentials().Get("password"), "");
  }
}

TEST_F(SignInScene, NoTwoPilotsShareAPlayerIdAndARecordWithoutOneGetsOne) {
  // Both runs draw from the same seed, so the second draws the first's ID.
  std::map<std::string, std::string> ids;  // e-mail -> player ID
  std::string secondUid;
  for (const char* email : {"first@example.com", "second@example.com"}) {
    SignUp(email, "secret12");
    auto run = Run();
    Ready(*run);
    run->Type("emailLoginField", email);
    run->Type("passwordLoginField", "secret12");
    run->Click("LoginButton");
    ASSERT_TRUE(run->Until([&] { return run->Shown("setNameUI"); }));
    run->Type("nickname", "Ace");
    run->Click("LoadFirstTime");
    std::string uid = game::AccountManager::user(run->engine())->uid;
    // The assignment sits behind the checks for success and existence, so an ID is noted only once
    // it is stored. The comma then makes the condition true and ends the wait.
    ASSERT_TRUE(run->Until([&] {
      auto r = run->Await(run->database().Get("users/" + uid + "/userID"));
      return r.ok() && r.value().Exists() && (ids[email] = r.value().ValueText(), true);
    }));
    EXPECT_TRUE(std::regex_match(ids[email], std::regex("[0-9]{8}"))) << ids[email];
    // Read after the stored value is known, because an ID that was already taken is replaced by
    // another, and the panel has to follow.
    EXPECT_EQ(Text(*run, "TextId"), "ID: " + ids[email]) << "the panel shows the ID kept";
    // Overwritten on each turn, so after the loop it holds the second player's uid.
    secondUid = uid;
    // Without this the next start would sign in as this player instead of showing the empty
    // panels.
    game::AccountManager::ForgetRememberedSignIn(run->engine());
  }
  EXPECT_NE(ids["first@example.com"], ids["second@example.com"]);

  // A record left without one (before IDs were drawn again) is mended at
  // the next sign-in.
  {
    GameRun raw(server_.Url(), "");
    // This run has its own auth client, so it signs in as the second player before touching that
    // player's record.
    ASSERT_TRUE(raw.Await(raw.auth().SignInWithEmail("second@example.com", "secret12")).ok());
    // Removes the ID alone. The rest of the record stays, so the next sign-in goes straight to the
    // connection panel and doesn't ask for a name.
    ASSERT_TRUE(raw.Await(raw.database().Remove("users/" + secondUid + "/userID")).ok());
  }
  auto run = Run();
  Ready(*run);
  run->Type("emailLoginField", "second@example.com");
  run->Type("passwordLoginField", "secret12");
  run->Click("LoginButton");
  ASSERT_TRUE(run->Until([&] { return run->Shown("connectionUI"); }));
  std::string mended;
  // Waits for a text that isn't empty and keeps it in the same step, since the mended ID may be
  // written after the panel appears.
  ASSERT_TRUE(run->Until([&] {
    auto r = run->Await(run->database().Get("users/" + secondUid + "/userID"));
    return r.ok() && !(mended = r.value().ValueText()).empty();
  }));
  EXPECT_TRUE(std::regex_match(mended, std::regex("[0-9]{8}"))) << mended;
  // With the same seed the first draw may again be the other player's ID, so mending has to check
  // for a taken one as well.
  EXPECT_NE(mended, ids["first@example.com"]);
}

TEST_F(SignInScene, EverySignInFailureShowsItsMessage) {
  SignUp("kinds@example.com", "secret12");
  auto run = Run();
  Ready(*run);
  game::text::Translator t(run->engine().locale());
  struct Case {
    const char* email;
    const char* password;
    std::string message;
  };
  // Only the first address has an account. The second is well formed but unknown, and the last has
  // no @, so each row fails for one reason.
  const Case cases[] = {{"kinds@example.com", "nope", t.ErrorPassword()},
                        {"who@example.com", "secret12", t.ErrorPilot()},
                        {"", "secret12", t.ErrorEmail()},
                        {"kinds@example.com", "", t.ErrorNonPassword()},
                        {"kinds", "secret12", t.ErrorFormMail()}};
  // All cases share one run: ErrorAfter closes the box each time, and the empty fields count on
  // Type replacing what the case before left there.
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorAfter(*run,
                         [&] {
                           run->Type("emailLoginField", c.email);
                           run->Type("passwordLoginField", c.password);
                           run->Click("LoginButton");
                         }),
              c.message)
        << c.email << " / " << c.password;
    EXPECT_TRUE(run->Shown("logIn"));
  }
  // Asked before the server goes down, so it speaks for the refused sign-ins alone.
  EXPECT_EQ(run->engine().prefs().GetString("email"), "") << "a failed sign-in remembers nothing";
  // Comes last because nothing can reach the server afterwards. The password is right this time,
  // so only the lost connection can explain the message.
  server_.Kill(SIGTERM);
  EXPECT_EQ(ErrorAfter(*run,
                       [&] {
                         run->Type("emailLoginField", "kinds@example.com");
                         run->Type("passwordLoginField", "secret12");
                         run->Click("LoginButton");
                       }),
            t.ErrorConnection());
}

TEST_F(SignInScene, GuessesFromAnotherMachineShowTooManyAttemptsNotAConnectionError) {
  SignUp("guessed@example.com", "secret12");
  // Another machine guesses until its next attempts wait for seconds, and
  // keeps two of them under way.
  auto attacker = cloud::BlockingClient::Connect(server_.Url(), ConnectFrom("127.0.0.2"));
  ASSERT_TRUE(attacker.ok());
  const cloud::Json guess = {{"email", "guessed@example.com"}, {"password", "guess"}};
  // Ask waits for each answer, so these six are counted as wrong passwords before the next step
  // begins.
  for (int i = 0; i < 6; ++i)
    ASSERT_EQ(attacker.value()->Ask(cloud::Op::SignIn, guess).error().kind, "wrong-password");
  // Sent without waiting for an answer, as requests 100 and 101, so both can still be pending when
  // the player signs in. Using Ask here would hold the test until they were answered.
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(
        attacker.value()->SendText(cloud::EncodeRequest(100 + i, cloud::Op::SignIn, guess)).ok());
  auto run = Run();
  Ready(*run);
  game::text::Translator t(run->engine().locale());
  EXPECT_EQ(ErrorAfter(*run,
                       [&] {
                         run->Type("emailLoginField", "guessed@example.com");
                         // The player's own password is correct, so the message comes from the
                         // other client's guesses and not from this attempt.
                         run->Type("passwordLoginField", "secret12");
                         run->Click("LoginButton");
                       }),
            t.ErrorTooManyAttempts());
}

TEST_F(SignInScene, TabMovesBetweenTheFieldsAndEnterConfirms) {
  SignUp("keys@example.com", "secret12");
  auto run = Run();
  Ready(*run);
  // Press and release fall in separate frames, so the game sees the key go down before it sees it
  // come up.
  auto key = [&](const char* name) {
    run->engine().input().KeyDown(name);
    run->Frame();
    run->engine().input().KeyUp(name);
    run->Frame();
  };
  // Goes through the engine's input to whichever field has the focus, unlike Type, which names its
  // field. That is what lets the test notice a wrong focus.
  auto typed = [&](const char* text) {
    run->engine().input().AddText(text);
    run->Frame();
  };
  auto field = [&](const char* name) {
    return run->Object(name)->GetComponent<engine::InputField>();
  };
  // Gives the first field the focus, where the typed text and the Tab key need it.
  run->Click("emailLoginField");
  typed("keys@example.com");
  key("Tab");
  EXPECT_EQ(run->engine().ui().focus(), field("passwordLoginField"));
  typed("wrong");
  key("Return");
  ASSERT_TRUE(run->Until([&] { return run->Shown("errorBox"); }));
  EXPECT_EQ(Text(*run, "errorText"),
            game::text::Translator(run->engine().locale()).ErrorPassword());
  // The same key now meets an open box, so it has to close the message and not send the sign-in
  // again.
  key("Return");
  EXPECT_FALSE(run->Shown("errorBox")) << "Enter closes the message";
  run->Click("passwordLoginField");
  // Five presses for the five letters of "wrong". Typed text adds to the field, so a leftover
  // letter would spoil the right password.
  for (int i = 0; i < 5; ++i) key("Backspace");
  typed("secret12");
  key("Return");
  ASSERT_TRUE(run->Until([&] { return run->Shown("setNameUI"); }));
  EXPECT_EQ(run->engine().ui().focus(), field("nickname")) << "the name field waits for typing";
  typed("Keyboard Ace");
  key("Return");
  // Checked without a wait, because the panel changes within the two frames of the key press.
  EXPECT_TRUE(run->Shown("connectionUI"));
}

// In Russian: the five registration messages that keep the language of the
// message asked for before them come out in Russian too.
TEST_F(SignInScene, EveryRegistrationFailureShowsItsMessage) {
  SignUp("taken@example.com", "secret12");
  auto run = Run("ru_RU");
  Ready(*run);
  game::text::Translator t(run->engine().locale());
  // Called for its effect, not its result: it sets the language that the messages fetched next
  // will keep. It has to stand before the table below, which asks for them.
  t.ErrorConnection();
  struct Case {
    const char* email;
    const char* password;
    const char* repeat;
    std::string message;
  };
  const Case cases[] = {{"taken@example.com", "secret12", "secret12", t.EmailAlreadyInUse()},
                        {"no-at-sign", "secret12", "secret12", t.InvalidEmail()},
                        {"weak@example.com", "123", "123", t.WeakPassword()},
                        {"", "secret12", "secret12", t.MissingEmail()},
                        {"blank@example.com", "", "", t.MissingPassword()}};
  // Opened once for all cases, since a failed registration leaves this panel up, as the end of
  // each turn checks.
  run->Click("ToRegisterButton");
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorAfter(*run,
                         [&] {
                           run->Type("emailRegisterField", c.email);
                           run->Type("passwordRegisterField", c.password);
                           run->Type("repeatPassRegField", c.repeat);
                           run->Click("RegisterButton");
                         }),
              c.message)
        << c.email << " / " << c.password;
    EXPECT_FALSE(run->Shown("loadMenu"));
    EXPECT_TRUE(run->Shown("singIn"));
  }
  // Shows that the translator gives different texts for the two languages; otherwise the table
  // could match without any Russian in it.
  EXPECT_NE(t.EmailAlreadyInUse(),
            game::text::Translator(engine::Locale("en_US")).EmailAlreadyInUse());

  // A different repetition is caught here: no fade, no overlay, no request.
  auto* fade = run->Object("ScreenFade")->GetComponent<engine::Animator>();
  // The failures above may have left a fade running. It must have ended first, or the loop below
  // would take it for a new one.
  ASSERT_TRUE(run->Until([&] { return fade->currentState() == "Clear"; }));
  run->Type("emailRegisterField", "mismatch@example.com");
  run->Type("passwordRegisterField", "secret12");
  run->Type("repeatPassRegField", "secret13");
  run->Click("RegisterButton");
  // Looks at every one of the 60 frames, because an overlay or fade that only flashed would be
  // missed by a single check at the end.
  for (int i = 0; i < 60; ++i, run->Frame()) {
    ASSERT_EQ(fade->currentState(), "Clear");
    ASSERT_FALSE(run->Shown("loadMenu"));
  }
  EXPECT_TRUE(run->Shown("errorBox"));
  EXPECT_EQ(Text(*run, "errorText"), t.PasswordsDoNotMatch());
  // Tries the first of the two passwords. An unknown user, and not a wrong password, proves that
  // no account was made.
  auto again = run->Await(run->auth().SignInWithEmail("mismatch@example.com", "secret12"));
  EXPECT_EQ(platform::cloud::AuthErrorOf(again.error()), platform::cloud::AuthError::UserNotFound);
}

TEST_F(SignInScene, PlatformAccountSignInAndItsAutomaticReturn) {
  std::string uid;
  {
    auto run = Run();
    Ready(*run);
    // Cancelling does nothing.
    run->Click("platformSignInButton");
    ASSERT_TRUE(run->Until([&] { return run->Shown("PlatformAccountDialog"); }));
    run->Click("CancelPlatformAccount");
    run->Frames(5);
    EXPECT_FALSE(run->Shown("PlatformAccountDialog"));
    EXPECT_TRUE(run->Shown("logIn"));
    // A cancelled dialog must not leave the flag behind, since the next start acts on it.
    EXPECT_EQ(run->engine().prefs().GetString("Federated"), "");

    run->Click("platformSignInButton");
    run->Type("platformAccountName", "bad name!");
    run->Click("UsePlatformAccount");
    // The refusal shows after a single frame and the dialog stays open, so the next name goes into
    // the same field.
    run->Frame();
    EXPECT_TRUE(run->Shown("platformAccountError")) << "the issuer's rule is told before asking";
    run->Type("platformAccountName", "pilot.one");
    run->Click("UsePlatformAccount");
    ASSERT_TRUE(run->Until([&] { return run->Shown("setNameUI"); }));
    EXPECT_FALSE(run->Shown("PlatformAccountDialog"));
    // This kind of sign-in is remembered by a flag alone, with no e-mail stored beside it.
    EXPECT_EQ(run->engine().prefs().GetString("Federated"), "true");
    EXPECT_EQ(run->engine().prefs().GetString("email"), "");
    ASSERT_NE(game::AccountManager::user(run->engine()), nullptr);
    uid = game::AccountManager::user(run->engine())->uid;
    run->Click("GetRandomName");
    // The name is drawn at random, so it is read from the field before the panel closes.
    std::string name = run->Object("nickname")->GetComponent<engine::InputField>()->text();
    run->Click("LoadFirstTime");
    ASSERT_TRUE(run->Until([&] { return run->Shown("connectionUI"); }));
    std::string stored = name;
    // Only the first space is replaced, so "Red Fox" is expected as "Red_Fox". That holds as long
    // as a drawn name has no more than one space.
    if (auto space = stored.find(' '); space != std::string::npos) stored[space] = '_';
    // The writes go on after the panel changes; this run waits for them.
    ASSERT_TRUE(run->Until(
        [&] {
          auto r = run->Await(run->database().Get("users/" + uid + "/username"));
          return r.ok() && r.value().ValueText() == stored;
        },
        10))
        << name;
  }
  {
    // The remembered flag presses the button (an e-mail without a password
    // is no sign-in): the dialog offers the account chosen last, and the
    // same player comes back with its record.
    engine::Prefs prefs(prefsDir_);
    // Added to the folder the first run left, so the flag and the e-mail stand side by side when
    // the game starts.
    prefs.SetString("email", "someone@example.com");
    ASSERT_TRUE(prefs.Save());
    auto run = Run();
    ASSERT_TRUE(run->Until([&] { return run->Shown("PlatformAccountDialog"); }));
    auto* field = run->Object("platformAccountName")->GetComponent<engine::InputField>();
    EXPECT_EQ(field->text(), "pilot.one");
    EXPECT_TRUE(run->Shown("recentAccount0"));
    // One account was used before, so there is one entry; the refused "bad name!" must not have
    // been kept.
    EXPECT_FALSE(run->Shown("recentAccount1"));
    run->Click("recentAccount0");
    ASSERT_TRUE(run->Until([&] { return run->Shown("connectionUI"); }));
    EXPECT_FALSE(run->Shown("setNameUI"));
    ASSERT_NE(game::AccountManager::user(run->engine()), nullptr);
    // The same uid shows that choosing the account again leads to the same player, not to a new
    // one.
    EXPECT_EQ(game::AccountManager::user(run->engine())->uid, uid);
  }
}

}  // namespace
}  // namespace skyduel::test

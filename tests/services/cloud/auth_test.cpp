// Accounts, sessions, ID tokens and the wrong-password slowdown.
#include <gtest/gtest.h>
#include <sodium.h>

#include "services/cloud/auth.h"
#include "tests/services/cloud/temp_dir.h"

namespace skyduel::cloud {
namespace {

// Uses the lowest Argon2 cost libsodium accepts, because these tests hash many passwords and check
// behaviour, not strength.
AuthSettings FastSettings() {
  AuthSettings s;
  s.hashOpsLimit = crypto_pwhash_OPSLIMIT_MIN;
  s.hashMemLimit = crypto_pwhash_MEMLIMIT_MIN;
  return s;
}

// Returns only the secret key. libsodium's signing secret key also contains the public half, so
// PublicKeyOf can recover it later.
std::string SecretKey() {
  std::string pk(crypto_sign_PUBLICKEYBYTES, '\0'), sk(crypto_sign_SECRETKEYBYTES, '\0');
  crypto_sign_keypair(reinterpret_cast<unsigned char*>(pk.data()),
                      reinterpret_cast<unsigned char*>(sk.data()));
  return sk;
}

class CloudAuth : public ::testing::Test {
 protected:
  void SetUp() override {
    // sodium_init returns 1 when the library was already set up, as happens from the second test
    // on, so only a negative value is a failure.
    ASSERT_GE(sodium_init(), 0);
    storage_ = std::move(OpenStorage("", dir_.path(), SyncMode::Normal)).value();
  }
  // Declared before storage_, so the directory is still there while the storage is being closed.
  test::TempDir dir_;
  std::unique_ptr<Storage> storage_;
};

TEST_F(CloudAuth, EmailAddressesAreCheckedForShape) {
  struct Case {
    const char* email;
    bool ok;
  };
  // The domain needs a dot with something on both sides, and empty parts are refused anywhere. A
  // one-letter ending such as "b.c" is still accepted.
  const Case cases[] = {{"a@b.co", true},     {"first.last@mail.example.com", true},
                        {"a@b", false},       {"@b.co", false},
                        {"a@@b.co", false},   {"a b@c.de", false},
                        {"a@.b.co", false},   {"a@b.co.", false},
                        {"a..b@c.de", false}, {"a@b.c", true},
                        {"<a>@b.co", false}};
  for (const auto& c : cases) EXPECT_EQ(IsValidEmail(c.email), c.ok) << c.email;
}

TEST_F(CloudAuth, PasswordsAreStoredAsArgon2idAndTokensOnlyAsHashes) {
  Auth auth(*storage_, FastSettings());
  auto signedIn = auth.Register("hash@example.com", "secret1");
  ASSERT_TRUE(signedIn.ok());
  auto account = storage_->FindAccountByEmail("hash@example.com").value();
  ASSERT_TRUE(account);
  // rfind with position 0 tests for a prefix: the stored text names its algorithm first.
  EXPECT_EQ(account->passwordHash.rfind("$argon2id$", 0), 0u);
  EXPECT_EQ(account->passwordHash.find("secret1"), std::string::npos);
  // Looking up the raw token finds no session, yet Resume with the same token works, because the
  // token is hashed before it is stored or looked up.
  EXPECT_FALSE(storage_->FindSession(signedIn->sessionToken).value());  // never stored in the clear
  EXPECT_EQ(auth.Resume(signedIn->sessionToken).value().user.uid, signedIn->user.uid);
}

TEST_F(CloudAuth, SessionsExpireAndSignOutRevokes) {
  AuthSettings settings = FastSettings();
  // With a lifetime of zero the session is already over when Register hands it out, so expiry is
  // tested without waiting.
  settings.sessionLifetime = std::chrono::seconds(0);
  Auth shortLived(*storage_, settings);
  auto s = shortLived.Register("short@example.com", "secret1");
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(shortLived.Resume(s->sessionToken).error().kind, "session-expired");

  // A second Auth on the same storage knows the account the first one registered, but gives its
  // sessions the normal lifetime.
  Auth auth(*storage_, FastSettings());
  // SignIn takes the attempt that BeginSignIn opened for this email and address, which ties the
  // password check to the throttle.
  auto t =
      auth.SignIn("short@example.com", "secret1", auth.BeginSignIn("short@example.com", "1.2.3.4"));
  ASSERT_TRUE(t.ok());
  EXPECT_TRUE(auth.Resume(t->sessionToken).ok());
  ASSERT_TRUE(auth.SignOut(t->sessionToken).ok());
  // A revoked session gives the same error as an expired one.
  EXPECT_EQ(auth.Resume(t->sessionToken).error().kind, "session-expired");
}

TEST_F(CloudAuth, IdTokensAreVerifiedForIssuerSignatureAudienceAndExpiry) {
  const std::string key = SecretKey(), otherKey = SecretKey();
  const std::vector<TrustedIssuer> trusted{{"platform", PublicKeyOf(key)}};
  // The time is passed in, so the expiry cases do not depend on the machine's clock.
  const std::int64_t now = 1'800'000'000;
  auto token = [&](const std::string& issuer, const std::string& audience, std::int64_t expires,
                   const std::string& k) {
    return SignIdToken({issuer, audience, "player-7", "p@example.com", "P", now - 10, expires}, k);
  };
  EXPECT_TRUE(
      VerifyIdToken(token("platform", "skyduel", now + 60, key), trusted, "skyduel", now).ok());
  struct Case {
    std::string token;
    const char* why;
  };
  std::string tampered = token("platform", "skyduel", now + 60, key);
  // Swaps one character for a different one whatever it was. What breaks first depends on where
  // that falls in the encoding, so this case only asks for "invalid-token" and leaves the message
  // open.
  tampered[5] = tampered[5] == 'x' ? 'y' : 'x';
  const Case cases[] = {
      {token("platform", "skyduel", now + 60, otherKey), "bad signature"},
      {token("elsewhere", "skyduel", now + 60, key), "issuer not trusted"},
      {token("platform", "another-game", now + 60, key), "token for another audience"},
      {token("platform", "skyduel", now - 1, key), "token expired"},
      {tampered, ""},
      {"no-dot-here", "malformed token"},
      {"", "malformed token"},
  };
  for (const auto& c : cases) {
    auto r = VerifyIdToken(c.token, trusted, "skyduel", now);
    ASSERT_FALSE(r.ok()) << c.why;
    EXPECT_EQ(r.error().kind, "invalid-token");
    if (*c.why) {
      EXPECT_EQ(r.error().message, c.why);
    }
  }
}

TEST_F(CloudAuth, FederatedSignInMapsOneIdentityToOneAccount) {
  AuthSettings settings = FastSettings();
  settings.devIssuerSecretKey = SecretKey();
  Auth auth(*storage_, settings);
  auto t1 = auth.IssueDevIdToken("someone");
  ASSERT_TRUE(t1.ok());
  auto a = auth.SignInWithIdToken(t1.value());
  // A fresh token for the same subject must lead to the account that the first token created, not
  // to a new one.
  auto b = auth.SignInWithIdToken(auth.IssueDevIdToken("someone").value());
  auto c = auth.SignInWithIdToken(auth.IssueDevIdToken("someone-else").value());
  ASSERT_TRUE(a.ok() && b.ok() && c.ok());
  EXPECT_EQ(a->user.uid, b->user.uid);
  EXPECT_NE(a->user.uid, c->user.uid);
  // Same storage, but no issuer key in the settings. It can neither issue development tokens nor
  // accept one signed elsewhere, although the account behind that token exists.
  Auth withoutIssuer(*storage_, FastSettings());
  EXPECT_EQ(withoutIssuer.IssueDevIdToken("someone").error().kind, "unavailable");
  EXPECT_EQ(withoutIssuer.SignInWithIdToken(t1.value()).error().kind, "invalid-token");
}

TEST_F(CloudAuth, OperatorKeyComesOnlyFromSettings) {
  Auth none(*storage_, FastSettings());
  // With no key configured, even an empty key is refused; a plain comparison of two empty strings
  // would have let it in.
  EXPECT_FALSE(none.CheckOperatorKey(""));
  EXPECT_FALSE(none.CheckOperatorKey("anything"));
  AuthSettings settings = FastSettings();
  settings.operatorKey = "0123456789abcdef-operator";
  Auth auth(*storage_, settings);
  EXPECT_TRUE(auth.CheckOperatorKey("0123456789abcdef-operator"));
  // Differs from the real key only in the case of its last letter.
  EXPECT_FALSE(auth.CheckOperatorKey("0123456789abcdef-operatoR"));
}

using Outcome = Throttle::Outcome;

TEST(CloudThrottle, AttemptsCountWhenTheyArriveAndWaitsDoubleUpToTheCap) {
  ThrottleSettings s;
  s.freeAttempts = 2;
  s.baseDelay = std::chrono::milliseconds(100);
  s.maxDelay = std::chrono::milliseconds(350);
  // Raised far above the six attempts below, so that the limits on simultaneous attempts do not
  // interfere with the waits.
  s.maxInFlightPerAddress = s.maxInFlightPerAccount = 100;
  Throttle t(s);
  auto now = Throttle::Clock::now();
  // Sent together, before any answer: each still waits longer than the last.
  std::vector<long> waits;
  std::vector<Throttle::Attempt> attempts;
  for (int i = 0; i < 6; ++i) {
    attempts.push_back(t.Begin("acct", "addr", now));
    waits.push_back(static_cast<long>(attempts.back().wait.count()));
  }
  // Two free attempts, then 100 doubling to 200; the next step of 400 is cut to the cap of 350 and
  // stays there.
  EXPECT_EQ(waits, (std::vector<long>{0, 0, 100, 200, 350, 350}));
  for (const auto& a : attempts) t.End(a, Outcome::Failed, now);
  // A new account from the same address inherits that address's count and so waits the full 350.
  auto other = t.Begin("other", "addr", now);
  EXPECT_EQ(other.wait.count(), 350);  // the address counts too
  t.End(other, Outcome::NotChecked, now);
  // Failures from one address do not slow the account down elsewhere yet,
  // and are forgotten after a while.
  auto elsewhere = t.Begin("acct", "elsewhere", now);
  EXPECT_EQ(elsewhere.wait.count(), 0);
  t.End(elsewhere, Outcome::NotChecked, now);
  // One second past forgetAfter the address starts from nothing. A new account name keeps the
  // count of "acct" out of the result.
  EXPECT_EQ(t.Begin("x", "addr", now + s.forgetAfter + std::chrono::seconds(1)).wait.count(), 0);
}

TEST(CloudThrottle, OnlyAFewAttemptsOfOneAccountOrAddressAreUnderWay) {
  ThrottleSettings s;
  Throttle t(s);
  auto now = Throttle::Clock::now();
  struct Case {
    const char* account;
    const char* address;
    bool admitted;
  };
  // The cases build on one another because none is ended. Two attempts fill account "a", wherever
  // the next one comes from; "b" and "c" then bring address "x" to four, so "d" is refused there
  // while "e" from "z" is not.
  const Case cases[] = {
      {"a", "x", true},  {"a", "x", true}, {"a", "x", false},  // one account from one address
      {"a", "y", false},                                       // the account, from elsewhere
      {"b", "x", true},  {"c", "x", true}, {"d", "x", false},  // one address, any account
      {"e", "z", true},                                        // others are not held up
  };
  std::vector<Throttle::Attempt> underWay;
  for (const auto& c : cases) {
    auto a = t.Begin(c.account, c.address, now);
    EXPECT_EQ(a.admitted, c.admitted) << c.account << " from " << c.address;
    underWay.push_back(a);
  }
  // Ending one attempt, even a failed one, frees its place for both the account and the address.
  t.End(underWay[0], Outcome::Failed, now);
  EXPECT_TRUE(t.Begin("a", "x", now).admitted);
}

TEST(CloudThrottle, TheOwnersDeviceIsNotLockedOutByGuessesFromElsewhere) {
  ThrottleSettings s;
  Throttle t(s);
  auto now = Throttle::Clock::now();
  // The successful sign-in makes "home" an address already known for this account, which the later
  // checks rely on.
  t.End(t.Begin("owner", "home", now), Outcome::Succeeded, now);
  // Every guess comes from a new address and is ended before the next begins, so neither the
  // address counts nor the simultaneous limits stop it. Only the account's own count grows, and
  // its wait stays within maxDelay.
  for (int i = 0; i < 50; ++i) {
    auto guess = t.Begin("owner", "attacker" + std::to_string(i), now);
    ASSERT_TRUE(guess.admitted);
    EXPECT_LE(guess.wait, s.maxDelay);
    t.End(guess, Outcome::Failed, now);
  }
  // Fifty failures on the account add nothing here, because this address has succeeded before.
  auto home = t.Begin("owner", "home", now);
  EXPECT_TRUE(home.admitted);
  EXPECT_EQ(home.wait.count(), 0);
  t.End(home, Outcome::Succeeded, now);
  // A new device of the owner waits, but is answered before the game gives up.
  auto cafe = t.Begin("owner", "cafe", now);
  EXPECT_TRUE(cafe.admitted);
  // An address the account has never used does feel those failures, so the wait is above zero but
  // bounded.
  EXPECT_GT(cafe.wait.count(), 0);
  EXPECT_LT(cafe.wait, std::chrono::seconds(15));
  t.End(cafe, Outcome::Succeeded, now);
  EXPECT_EQ(t.Begin("someone", "elsewhere", now).wait.count(), 0);
}

}  // namespace
}  // namespace skyduel::cloud

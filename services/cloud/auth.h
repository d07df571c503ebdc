#pragma once
// Accounts and sessions. Passwords are stored as argon2id strings; session
// tokens are random, handed out once and stored only as a hash, with an
// expiry, and revoked on sign-out. All calls block (hashing, storage) and
// belong on a worker thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "services/cloud/id_token.h"
#include "services/cloud/storage.h"
#include "services/cloud/throttle.h"

namespace skyduel::cloud {

struct AuthSettings {
  // argon2id cost; the defaults are libsodium's interactive limits.
  unsigned long long hashOpsLimit = 2;
  std::size_t hashMemLimit = 64u << 20;
  std::chrono::seconds sessionLifetime{30 * 24 * 3600};
  std::size_t minPasswordLength = 6;
  ThrottleSettings throttle;
  std::vector<TrustedIssuer> issuers;
  std::string audience = "skyduel";
  // The development issuer signs tokens for local platform accounts; it is
  // off unless a secret key is configured.
  std::string devIssuerName = "skyduel-dev";
  std::string devIssuerSecretKey;
  // When set, only a caller that knows it gets development tokens: the game
  // that started the service, not a web page that reached it on loopback.
  std::string devIssuerAccessSecret;
  std::string operatorKey;  // empty: nobody has operator access
  // Unix seconds; the system clock when empty. Tests pass their own.
  std::function<std::int64_t()> clock;
};

struct UserInfo {
  std::string uid;
  std::string email;
  std::string displayName;
};

struct SignedIn {
  UserInfo user;
  std::string sessionToken;
  std::int64_t expires = 0;  // unix seconds
};

class Auth {
 public:
  Auth(Storage& storage, AuthSettings settings);

  Result<SignedIn> Register(const std::string& email, const std::string& password);
  // Registrations hash a password too: only a few from one address are
  // under way at once. Each admitted one is ended after Register.
  Throttle::Attempt BeginRegistration(const std::string& address);
  void EndRegistration(const Throttle::Attempt& attempt);
  // Counts a sign-in attempt as it arrives: whether it is admitted and how
  // long it waits before SignIn checks it (which ends the attempt).
  Throttle::Attempt BeginSignIn(const std::string& email, const std::string& address);
  Result<SignedIn> SignIn(const std::string& email, const std::string& password,
                          const Throttle::Attempt& attempt);
  Result<SignedIn> SignInWithIdToken(const std::string& idToken);
  // `secret` must match devIssuerAccessSecret when one is set.
  Result<std::string> IssueDevIdToken(const std::string& account, const std::string& secret = {});
  Result<SignedIn> Resume(const std::string& sessionToken);
  Status UpdateDisplayName(const std::string& uid, const std::string& name);
  Status SignOut(const std::string& sessionToken);
  // The operator key is guessed the same way as a password, so it is
  // throttled the same way: per address.
  Throttle::Attempt BeginOperatorSignIn(const std::string& address);
  bool CheckOperatorKey(const std::string& key, const Throttle::Attempt& attempt);
  bool CheckOperatorKey(const std::string& key) const;

  Status RemoveExpiredSessions();
  std::int64_t Now() const;

 private:
  Result<SignedIn> StartSession(const AccountRecord& account);
  std::vector<TrustedIssuer> Issuers() const;

  Storage& storage_;
  AuthSettings settings_;
  Throttle throttle_;
};

// What a session token is stored (and known to other nodes) as.
std::string SessionTokenHash(const std::string& token);

// The checks behind "invalid-email"; exposed for tests.
bool IsValidEmail(const std::string& email);

}  // namespace skyduel::cloud

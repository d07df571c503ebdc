/*
 * Registers accounts, signs them in by password or ID token, and turns a session token back into
 * its user. Each of these ways in ends in StartSession, which returns the plain token and stores
 * its digest; Resume and SignOut hash the token they get to find that row. Throttling brackets the
 * work: an attempt from BeginSignIn, BeginRegistration or BeginOperatorSignIn is closed by SignIn,
 * EndRegistration or the two-argument CheckOperatorKey. Session times come from Now, while the
 * throttle uses its own clock.
 */
#include "services/cloud/auth.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <ctime>

#include "services/protocol/cloud/error_kinds.h"

namespace skyduel::cloud {
namespace {

// randombytes_uniform avoids the bias of a plain modulo, and 62 leaves out the array's terminating
// zero. A character carries about 5.95 bits, so a 43-character session token has about 256 bits
// and a 28-character uid about 167.
std::string RandomText(size_t length) {
  static constexpr char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string out(length, '0');
  for (auto& c : out) c = kChars[randombytes_uniform(62)];
  return out;
}

}  // namespace

// A fast unkeyed hash is enough for session tokens, as they are long and random. CheckOperatorKey
// and IssueDevIdToken also use it to bring secrets of different lengths to digests of one length,
// which sodium_memcmp needs.
std::string SessionTokenHash(const std::string& token) {
  std::string digest(crypto_generichash_BYTES, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), digest.size(),
                     reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr,
                     0);
  return ToHex(digest);
}

namespace {

// Register, SignIn and BeginSignIn must all lower the address, or one account would be stored,
// looked up and throttled under different spellings. The lambda takes unsigned char because
// std::tolower is undefined for most negative values.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

UserInfo InfoOf(const AccountRecord& a) {
  return UserInfo{a.uid, a.email, a.displayName};
}

}  // namespace

bool IsValidEmail(const std::string& email) {
  if (email.size() > 254) return false;
  auto at = email.find('@');
  // The index of the @ is also the length of the part before it: 1 to 64 bytes are allowed there,
  // and exactly one @.
  if (at == std::string::npos || at == 0 || at > 64 || email.find('@', at + 1) != std::string::npos)
    return false;
  std::string domain = email.substr(at + 1);
  if (domain.size() < 3 || domain.find('.') == std::string::npos || domain.front() == '.' ||
      domain.back() == '.')
    return false;
  if (email.find("..") != std::string::npos) return false;
  // Unsigned bytes let UTF-8 letters through; as negative signed chars they would compare below
  // 0x20.
  for (unsigned char c : email)
    if (c <= 0x20 || c == 0x7f || c == '(' || c == ')' || c == ',' || c == ';' || c == ':' ||
        c == '<' || c == '>' || c == '[' || c == ']' || c == '\\' || c == '"')
      return false;
  return true;
}

// settings_ is declared before throttle_ and so initialised first; throttle_ reads the member
// because the parameter has been moved from.
Auth::Auth(Storage& storage, AuthSettings settings)
    : storage_(storage), settings_(std::move(settings)), throttle_(settings_.throttle) {}

std::vector<TrustedIssuer> Auth::Issuers() const {
  auto issuers = settings_.issuers;
  // The public half is derived from the secret key, so one setting both enables IssueDevIdToken
  // and makes its tokens acceptable.
  if (!settings_.devIssuerSecretKey.empty())
    issuers.push_back({settings_.devIssuerName, PublicKeyOf(settings_.devIssuerSecretKey)});
  return issuers;
}

Result<SignedIn> Auth::StartSession(const AccountRecord& account) {
  std::string token = RandomText(43);
  SessionRecord session{SessionTokenHash(token), account.uid,
                        Now() + settings_.sessionLifetime.count()};
  if (auto s = storage_.InsertSession(session); !s) return s.error();
  return SignedIn{InfoOf(account), std::move(token), session.expires};
}

Result<SignedIn> Auth::Register(const std::string& rawEmail, const std::string& password) {
  if (rawEmail.empty()) return MakeError(kind::kMissingEmail, "an e-mail address is required");
  if (password.empty()) return MakeError(kind::kMissingPassword, "a password is required");
  if (!IsValidEmail(rawEmail)) return MakeError(kind::kInvalidEmail, "not an e-mail address");
  if (password.size() < settings_.minPasswordLength || password.size() > 1024)
    return MakeError(kind::kWeakPassword, "the password is too short");
  const std::string email = Lower(rawEmail);
  auto existing = storage_.FindAccountByEmail(email);
  if (!existing) return existing.error();
  if (existing.value())
    return MakeError(kind::kEmailAlreadyInUse, "this e-mail address has an account");
  char hash[crypto_pwhash_STRBYTES];
  // The resulting string carries its own salt and cost, so older hashes still verify after the
  // cost settings change.
  if (crypto_pwhash_str(hash, password.data(), password.size(), settings_.hashOpsLimit,
                        settings_.hashMemLimit) != 0)
    return MakeError(kind::kInternal, "out of memory while hashing");
  AccountRecord account{RandomText(28), email, hash, "", "", "", Now()};
  if (auto s = storage_.InsertAccount(account); !s) return s.error();
  return StartSession(account);
}

std::int64_t Auth::Now() const {
  return settings_.clock ? settings_.clock() : static_cast<std::int64_t>(std::time(nullptr));
}

Throttle::Attempt Auth::BeginRegistration(const std::string& address) {
  // Counted per address only: registrations are no guesses at one account.
  return throttle_.Begin("register:" + address, address, Throttle::Clock::now());
}

void Auth::EndRegistration(const Throttle::Attempt& attempt) {
  throttle_.End(attempt, Throttle::Outcome::NotChecked, Throttle::Clock::now());
}

Throttle::Attempt Auth::BeginSignIn(const std::string& email, const std::string& address) {
  // The prefix keeps sign-in keys apart from the registration keys and from "operator", whatever
  // text arrives as the e-mail.
  return throttle_.Begin("e:" + Lower(email), address, Throttle::Clock::now());
}

Result<SignedIn> Auth::SignIn(const std::string& rawEmail, const std::string& password,
                              const Throttle::Attempt& attempt) {
  // Malformed input and storage errors leave this at NotChecked, since no password was tested. The
  // checks run in a lambda so that each return among them still reaches throttle_.End.
  auto outcome = Throttle::Outcome::NotChecked;
  auto result = [&]() -> Result<SignedIn> {
    if (rawEmail.empty()) return MakeError(kind::kMissingEmail, "an e-mail address is required");
    if (password.empty()) return MakeError(kind::kMissingPassword, "a password is required");
    if (!IsValidEmail(rawEmail)) return MakeError(kind::kInvalidEmail, "not an e-mail address");
    auto account = storage_.FindAccountByEmail(Lower(rawEmail));
    if (!account) return account.error();
    // Set before the account is examined, so an unknown address, or an account without a password
    // hash, counts as a failed guess just like a wrong password.
    outcome = Throttle::Outcome::Failed;
    if (!account.value() || account.value()->passwordHash.empty())
      return MakeError(kind::kUserNotFound, "no account with this e-mail address");
    if (password.size() > 1024 || crypto_pwhash_str_verify(account.value()->passwordHash.c_str(),
                                                           password.data(), password.size()) != 0)
      return MakeError(kind::kWrongPassword, "wrong password");
    outcome = Throttle::Outcome::Succeeded;
    return StartSession(*account.value());
  }();
  throttle_.End(attempt, outcome, Throttle::Clock::now());
  return result;
}

Result<SignedIn> Auth::SignInWithIdToken(const std::string& idToken) {
  auto claims = VerifyIdToken(idToken, Issuers(), settings_.audience, Now());
  if (!claims) return claims.error();
  // Issuer and subject identify the account together, so equal subjects from two issuers stay two
  // accounts. One created below has no password hash, so SignIn refuses it.
  auto account = storage_.FindAccountByIdentity(claims->issuer, claims->subject);
  if (!account) return account.error();
  if (account.value()) return StartSession(*account.value());
  AccountRecord created{RandomText(28),  "",   "", claims->name, claims->issuer,
                        claims->subject, Now()};
  if (auto s = storage_.InsertAccount(created); !s) return s.error();
  return StartSession(created);
}

Result<std::string> Auth::IssueDevIdToken(const std::string& account, const std::string& secret) {
  if (settings_.devIssuerSecretKey.empty())
    return MakeError(kind::kUnavailable, "no development issuer here");
  if (!settings_.devIssuerAccessSecret.empty()) {
    std::string a = SessionTokenHash(secret), b = SessionTokenHash(settings_.devIssuerAccessSecret);
    if (sodium_memcmp(a.data(), b.data(), a.size()) != 0)
      return MakeError(kind::kDenied, "the development issuer serves only the game that runs it");
  }
  if (account.empty() || account.size() > 64)
    return MakeError(kind::kBadRequest, "account must be 1..64 characters");
  for (unsigned char c : account)
    if (!std::isalnum(c) && c != '.' && c != '_' && c != '-' && c != '@')
      return MakeError(kind::kBadRequest, "account may hold letters, digits and . _ - @");
  IdTokenClaims c;
  c.issuer = settings_.devIssuerName;
  c.audience = settings_.audience;
  // The subject keeps its case while the e-mail is lowered: "Pilot" and "pilot" become
  // "local:Pilot" and "local:pilot", two different identities.
  c.subject = "local:" + account;
  if (IsValidEmail(account)) c.email = Lower(account);
  c.issuedAt = Now();
  c.expires = c.issuedAt + 3600;
  return SignIdToken(c, settings_.devIssuerSecretKey);
}

Result<SignedIn> Auth::Resume(const std::string& sessionToken) {
  auto session = storage_.FindSession(SessionTokenHash(sessionToken));
  if (!session) return session.error();
  // The expiry second itself is already too late: a session with expires 1000 is refused when Now
  // is 1000. Deleting the row is best effort, as the answer is the same if that fails.
  if (!session.value() || session.value()->expires <= Now()) {
    if (session.value()) (void)storage_.DeleteSession(session.value()->tokenHash);
    return MakeError(kind::kSessionExpired, "sign in again");
  }
  auto account = storage_.FindAccountByUid(session.value()->uid);
  if (!account) return account.error();
  if (!account.value()) return MakeError(kind::kSessionExpired, "the account is gone");
  return SignedIn{InfoOf(*account.value()), sessionToken, session.value()->expires};
}

Status Auth::UpdateDisplayName(const std::string& uid, const std::string& name) {
  if (name.size() > 256) return MakeError(kind::kBadRequest, "display name too long");
  return storage_.UpdateDisplayName(uid, name);
}

Status Auth::SignOut(const std::string& sessionToken) {
  if (sessionToken.empty()) return Ok{};
  return storage_.DeleteSession(SessionTokenHash(sessionToken));
}

Throttle::Attempt Auth::BeginOperatorSignIn(const std::string& address) {
  return throttle_.Begin("operator", address, Throttle::Clock::now());
}

bool Auth::CheckOperatorKey(const std::string& key, const Throttle::Attempt& attempt) {
  const bool right = CheckOperatorKey(key);
  throttle_.End(attempt, right ? Throttle::Outcome::Succeeded : Throttle::Outcome::Failed,
                Throttle::Clock::now());
  return right;
}

Status Auth::RemoveExpiredSessions() {
  return storage_.DeleteExpiredSessions(Now());
}

bool Auth::CheckOperatorKey(const std::string& key) const {
  // Without this test an unset operator key would match an empty one, since both give the same
  // digest.
  if (settings_.operatorKey.empty() || key.empty()) return false;
  // Compare digests so that neither length nor content leaks through timing.
  std::string a = SessionTokenHash(key), b = SessionTokenHash(settings_.operatorKey);
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace skyduel::cloud

#pragma once
// The game's authentication client. Every call returns a future that a
// resumable task awaits; it completes on the main loop with the result or
// an error whose kind the game branches on (see AuthErrorOf).

#include <memory>
#include <optional>
#include <string>

#include "engine/core/future.h"
#include "platform/cloud/connection.h"
#include "services/protocol/common/result.h"

namespace platform::cloud {

struct User {
  std::string uid;  // the user identifier: the key of the player's record
  std::string email;
  std::string displayName;
};

// The outcomes the sign-in screens tell apart; everything else is a
// connection error to the player.
enum class AuthError {
  None,
  EmailAlreadyInUse,
  InvalidEmail,
  WrongPassword,
  UserNotFound,
  WeakPassword,
  MissingEmail,
  MissingPassword,
  TooManyAttempts,
  Other,
};
AuthError AuthErrorOf(const skyduel::Error& error);

class Auth {
 public:
  // `connection` must outlive this object.
  explicit Auth(Connection& connection);

  engine::Future<skyduel::Status> CheckAvailability();
  engine::Future<skyduel::Result<User>> SignInWithEmail(const std::string& email,
                                                        const std::string& password);
  engine::Future<skyduel::Result<User>> CreateUserWithEmail(const std::string& email,
                                                            const std::string& password);
  engine::Future<skyduel::Result<User>> SignInWithIdToken(const std::string& idToken);
  // An ID token for a local platform account from the service's
  // development issuer (the desktop's platform-account dialog).
  engine::Future<skyduel::Result<std::string>> RequestDevIdToken(const std::string& account);
  // The secret the development issuer of a service this game runs asks for.
  void SetDevIssuerSecret(std::string secret) { devIssuerSecret_ = std::move(secret); }
  // No name: the update changes nothing and only checks the session.
  engine::Future<skyduel::Status> UpdateProfile(std::optional<std::string> displayName);
  engine::Future<skyduel::Status> SignOut();

  // The signed-in user, main loop only.
  const std::optional<User>& CurrentUser() const { return *user_; }

 private:
  std::shared_ptr<detail::ConnectionCore> core_;
  // Shared with answers still on their way, which may outlive this object.
  std::shared_ptr<std::optional<User>> user_;
  std::string devIssuerSecret_;
};

}  // namespace platform::cloud

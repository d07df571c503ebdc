/*
 * Turns each authentication call into a request on the shared connection core and hands back a
 * future that the answer fulfils. The three sign-in calls go through one helper, which on success
 * stores the session token in the core and the user in a slot shared with this object. The
 * remaining calls reduce the answer to a status or a single string. Error kinds from the service
 * reach callers unchanged, and a separate mapping turns them into the enum that screens branch on.
 */
#include "platform/cloud/auth.h"

#include <memory>

#include "platform/cloud/connection_core.h"
#include "services/protocol/cloud/error_kinds.h"

namespace platform::cloud {

using skyduel::Error;
using skyduel::Result;
using skyduel::Status;
namespace kind = skyduel::cloud::kind;

// An empty kind means no error. Kinds without a line here, such as an unreachable service, fall
// through to Other.
AuthError AuthErrorOf(const Error& e) {
  if (e.kind.empty()) return AuthError::None;
  if (e.kind == kind::kEmailAlreadyInUse) return AuthError::EmailAlreadyInUse;
  if (e.kind == kind::kInvalidEmail) return AuthError::InvalidEmail;
  if (e.kind == kind::kWrongPassword) return AuthError::WrongPassword;
  if (e.kind == kind::kUserNotFound) return AuthError::UserNotFound;
  if (e.kind == kind::kWeakPassword) return AuthError::WeakPassword;
  if (e.kind == kind::kMissingEmail) return AuthError::MissingEmail;
  if (e.kind == kind::kMissingPassword) return AuthError::MissingPassword;
  if (e.kind == kind::kRateLimited) return AuthError::TooManyAttempts;
  return AuthError::Other;
}

using detail::ResultOf;

Auth::Auth(Connection& connection)
    : core_(connection.Core()), user_(std::make_shared<std::optional<User>>()) {}

namespace {

// The handler holds the user slot strongly, so a late answer can still write to it, but the core
// only weakly: the core stores the handler until the answer comes, and a strong pointer would make
// the two keep each other alive.
engine::Future<Result<User>> SignInRequest(const std::shared_ptr<detail::ConnectionCore>& core,
                                           const std::shared_ptr<std::optional<User>>& current,
                                           detail::Op op, detail::Json fields) {
  engine::Promise<Result<User>> promise;
  std::weak_ptr<detail::ConnectionCore> weakCore = core;
  core->Request(
      op, std::move(fields), [weakCore, current, promise](Result<detail::ServerMessage> a) {
        auto r = ResultOf(std::move(a));
        if (!r) {
          // A failed sign-in leaves the previous user and session token as they were.
          promise.SetValue(r.error());
          return;
        }
        const auto& j = r.value();
        using skyduel::cloud::StringMember;
        User user{StringMember(j, "uid"), StringMember(j, "email"), StringMember(j, "displayName")};
        // Token and user are set before the promise, so whoever awaits the future already finds
        // CurrentUser filled. If the core is gone, only the token is skipped.
        if (auto c = weakCore.lock()) c->SetSessionToken(skyduel::cloud::StringMember(j, "token"));
        *current = user;
        promise.SetValue(std::move(user));
      });
  return promise.GetFuture();
}

Status StatusOf(Result<detail::ServerMessage> a) {
  auto r = ResultOf(std::move(a));
  return r ? Status(skyduel::Ok{}) : Status(r.error());
}

}  // namespace

engine::Future<Status> Auth::CheckAvailability() {
  engine::Promise<Status> promise;
  core_->Request(
      detail::Op::Status, detail::Json::object(),
      [promise](Result<detail::ServerMessage> a) { promise.SetValue(StatusOf(std::move(a))); });
  return promise.GetFuture();
}

engine::Future<Result<User>> Auth::SignInWithEmail(const std::string& email,
                                                   const std::string& password) {
  return SignInRequest(core_, user_, detail::Op::SignIn,
                       {{"email", email}, {"password", password}});
}

engine::Future<Result<User>> Auth::CreateUserWithEmail(const std::string& email,
                                                       const std::string& password) {
  return SignInRequest(core_, user_, detail::Op::Register,
                       {{"email", email}, {"password", password}});
}

engine::Future<Result<User>> Auth::SignInWithIdToken(const std::string& idToken) {
  return SignInRequest(core_, user_, detail::Op::SignInWithIdToken, {{"idToken", idToken}});
}

engine::Future<Result<std::string>> Auth::RequestDevIdToken(const std::string& account) {
  engine::Promise<Result<std::string>> promise;
  detail::Json fields = {{"account", account}};
  // The field is left out altogether when no secret was set, instead of being sent empty.
  if (!devIssuerSecret_.empty()) fields["secret"] = devIssuerSecret_;
  core_->Request(detail::Op::DevIdToken, std::move(fields),
                 [promise](Result<detail::ServerMessage> a) {
                   auto r = ResultOf(std::move(a));
                   if (!r)
                     promise.SetValue(r.error());
                   else
                     promise.SetValue(skyduel::cloud::StringMember(r.value(), "idToken"));
                 });
  return promise.GetFuture();
}

engine::Future<Status> Auth::UpdateProfile(std::optional<std::string> displayName) {
  engine::Promise<Status> promise;
  detail::Json fields = detail::Json::object();
  if (displayName) fields["displayName"] = *displayName;
  core_->Request(detail::Op::UpdateProfile, std::move(fields),
                 [current = user_, promise, displayName](Result<detail::ServerMessage> a) {
                   Status s = StatusOf(std::move(a));
                   // The local name follows only after the service accepted it, and only if a user
                   // is still there: a SignOut made while the request was under way has emptied
                   // the slot.
                   if (s && displayName && *current) (*current)->displayName = *displayName;
                   promise.SetValue(std::move(s));
                 });
  return promise.GetFuture();
}

engine::Future<Status> Auth::SignOut() {
  engine::Promise<Status> promise;
  // The local side is signed out first, whatever the service answers later. The emptied token also
  // keeps a later reconnect from resuming the session.
  user_->reset();
  core_->SetSessionToken("");
  core_->Request(
      detail::Op::SignOut, detail::Json::object(),
      [promise](Result<detail::ServerMessage> a) { promise.SetValue(StatusOf(std::move(a))); });
  return promise.GetFuture();
}

}  // namespace platform::cloud

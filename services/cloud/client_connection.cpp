#include "services/cloud/client_connection.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "services/cloud/games_service.h"
#include "services/cloud/store.h"
#include "services/protocol/cloud/error_kinds.h"
#include "services/protocol/cloud/limits.h"

namespace skyduel::cloud {
namespace {

Json UserJson(const UserInfo& u) {
  return Json{{"uid", u.uid}, {"email", u.email}, {"displayName", u.displayName}};
}

}  // namespace

ClientConnection::ClientConnection(Service& service, std::weak_ptr<Peer> peer, std::string address)
    : service_(service),
      peer_(std::move(peer)),
      address_(std::move(address)),
      rate_(service.limits.requestRate, service.limits.requestBurst) {}

ClientConnection::~ClientConnection() {
  DropListeners();
  if (!state_.sessionToken.empty()) service_.sessions.Remove(state_.sessionToken, this);
}

void ClientConnection::OnClosed() {
  std::string token;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    token.swap(state_.sessionToken);
  }
  if (!token.empty()) service_.sessions.Remove(token, this);
  DropListeners();
}

void ClientConnection::BecomeSignedIn(Identity identity, std::string sessionToken,
                                      std::int64_t expires) {
  std::string previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::move(state_.sessionToken);
    state_.identity = std::move(identity);
    state_.sessionToken = sessionToken;
    state_.sessionExpires = expires;
  }
  if (!previous.empty()) service_.sessions.Remove(previous, this);
  // They were filtered for whoever was signed in before.
  DropListeners();
  if (!sessionToken.empty()) service_.sessions.Add(sessionToken, expires, weak_from_this());
}

void ClientConnection::EndSession(const std::string& sessionToken, const char* why) {
  {
    std::lock_guard lock(mutex_);
    if (state_.sessionToken != sessionToken) return;
    spdlog::info("{}: the session of {} {}", address_, state_.identity.uid, why);
    state_.identity = Identity{};
    state_.sessionToken.clear();
    state_.sessionExpires = 0;
  }
  DropListeners();
}

void ClientConnection::DropListeners() {
  std::unordered_map<std::uint64_t, std::uint64_t> listeners;
  {
    std::lock_guard lock(mutex_);
    listeners.swap(state_.listeners);
  }
  for (const auto& [number, id] : listeners) service_.database.Unlisten(id);
}

Identity ClientConnection::CurrentIdentity() {
  std::lock_guard lock(mutex_);
  return state_.identity;
}

void ClientConnection::Answer(std::uint64_t id, Result<Json> result, const Json* current) {
  inFlight_.fetch_sub(1);
  auto peer = peer_.lock();
  if (!peer) return;
  if (result) {
    peer->Send(EncodeResult(id, result.value()));
    return;
  }
  Error error = result.error();
  // What failed inside (a database's own error text) is for the log only.
  if (error.kind == kind::kUnavailable || error.kind == kind::kInternal) {
    spdlog::warn("{}: request {} failed: {} ({})", address_, id, error.message, error.kind);
    error.message = "the service cannot do this now; try again";
  }
  peer->Send(EncodeError(id, error, current));
}

void ClientConnection::Reject(std::uint64_t id, const Error& error) {
  if (auto peer = peer_.lock()) peer->Send(EncodeError(id, error));
}

void ClientConnection::BadMessage(std::uint64_t id, const Error& error) {
  Reject(id, error);
  if (++badMessages_ >= service_.limits.maxBadMessages)
    if (auto peer = peer_.lock())
      peer->Close(MakeError(error.kind,
                            fmt::format("too many malformed requests; last: {}", error.message)));
}

void ClientConnection::OnMessage(std::string_view text) {
  std::string expired;
  {
    std::lock_guard lock(mutex_);
    if (state_.sessionExpires != 0 && state_.sessionExpires <= service_.auth.Now())
      expired = state_.sessionToken;
  }
  if (!expired.empty()) EndSession(expired, "expired");
  std::uint64_t id = 0;
  auto request = DecodeRequest(text, id);
  if (!request) {
    BadMessage(id, request.error());
    return;
  }
  if (!rate_.Allow()) {
    Reject(id, MakeError(kind::kRateLimited, "too many requests; slow down"));
    if (++rejectedForRate_ >= service_.limits.maxRejectedForRate)
      if (auto peer = peer_.lock())
        peer->Close(MakeError(kind::kRateLimited, "request rate exceeded"));
    return;
  }
  if (inFlight_.load() >= service_.limits.maxInFlight) {
    Reject(id, MakeError(kind::kQueueFull, "too many requests waiting for an answer"));
    return;
  }
  inFlight_.fetch_add(1);
  Handle(std::move(request).value());
}

void ClientConnection::SignedInAs(const Result<SignedIn>& result, std::uint64_t id,
                                  const char* how) {
  if (!result) {
    // Neither the e-mail nor anything the client sent goes to the log.
    spdlog::info("{} not {}: {}", address_, how, result.error().kind);
    Answer(id, result.error());
    return;
  }
  spdlog::info("{} {} as {}", address_, how, result->user.uid);
  BecomeSignedIn(Identity{result->user.uid, false}, result->sessionToken, result->expires);
  Json user = UserJson(result->user);
  user["token"] = result->sessionToken;
  Answer(id, std::move(user));
}

void ClientConnection::Handle(Request r) {
  auto self = shared_from_this();
  Service& s = service_;
  const std::uint64_t id = r.id;
  switch (r.op) {
    case Op::Status:
      Answer(id, Json{{"status", "ok"}, {"version", kProtocolVersion}, {"devIssuer", s.devIssuer}});
      return;
    case Op::Register: {
      auto attempt = s.auth.BeginRegistration(address_);
      if (!attempt.admitted) {
        Answer(id, MakeError(kind::kRateLimited, "too many registrations at once; wait a moment"));
        return;
      }
      s.executor.After(attempt.wait, [self, id, email = r.email, password = r.password, attempt] {
        self->service_.executor.Blocking([self, id, email, password, attempt] {
          auto result = self->service_.auth.Register(email, password);
          self->service_.auth.EndRegistration(attempt);
          self->SignedInAs(result, id, "registered");
        });
      });
      return;
    }
    case Op::SignIn: {
      auto attempt = s.auth.BeginSignIn(r.email, address_);
      if (!attempt.admitted) {
        spdlog::info("{} not signed in: too many attempts under way", address_);
        Answer(id, MakeError(kind::kRateLimited, "too many sign-in attempts; wait a moment"));
        return;
      }
      if (attempt.wait.count() > 0)
        spdlog::debug("sign-in from {} held back {} ms after repeated failures", address_,
                      attempt.wait.count());
      // The wait comes before the check, so a right password guessed
      // during a lockout is not answered any faster.
      s.executor.After(attempt.wait, [self, id, email = r.email, password = r.password, attempt] {
        self->service_.executor.Blocking([self, id, email, password, attempt] {
          self->SignedInAs(self->service_.auth.SignIn(email, password, attempt), id, "signed in");
        });
      });
      return;
    }
    case Op::SignInWithIdToken:
      s.executor.Blocking([self, id, token = r.token] {
        self->SignedInAs(self->service_.auth.SignInWithIdToken(token), id,
                         "signed in with an ID token");
      });
      return;
    case Op::DevIdToken:
      s.executor.Blocking([self, id, account = r.account, secret = r.token] {
        auto token = self->service_.auth.IssueDevIdToken(account, secret);
        if (!token)
          self->Answer(id, token.error());
        else
          self->Answer(id, Json{{"idToken", token.value()}});
      });
      return;
    case Op::Resume:
      s.executor.Blocking([self, id, token = r.token] {
        self->SignedInAs(self->service_.auth.Resume(token), id, "resumed a session");
      });
      return;
    case Op::UpdateProfile: {
      Identity who = CurrentIdentity();
      if (who.uid.empty()) {
        Answer(id, MakeError(kind::kUnauthenticated, "sign in first"));
        return;
      }
      s.executor.Blocking([self, id, uid = who.uid, name = r.displayName] {
        if (name)
          if (auto st = self->service_.auth.UpdateDisplayName(uid, *name); !st) {
            self->Answer(id, st.error());
            return;
          }
        self->Answer(id, Json());
      });
      return;
    }
    case Op::SignOut: {
      std::string token, uid;
      {
        std::lock_guard lock(mutex_);
        token = state_.sessionToken;
        uid = state_.identity.uid;
      }
      BecomeSignedIn(Identity{}, "", 0);
      s.executor.Blocking([self, id, token, uid] {
        auto st = self->service_.auth.SignOut(token);
        if (!token.empty()) {
          // Every other connection on this session is signed out with it.
          self->service_.sessions.Revoke(token);
          spdlog::info("{} signed out of {}", self->address_, uid);
        }
        self->Answer(id, st ? Result<Json>(Json()) : Result<Json>(st.error()));
      });
      return;
    }
    case Op::OperatorSignIn: {
      auto attempt = s.auth.BeginOperatorSignIn(address_);
      if (!attempt.admitted) {
        Answer(id, MakeError(kind::kRateLimited, "too many operator attempts; wait a moment"));
        return;
      }
      auto check = [self, id, key = r.token, attempt] {
        if (!self->service_.auth.CheckOperatorKey(key, attempt)) {
          spdlog::warn("{} gave a wrong operator key", self->address_);
          self->Answer(id, MakeError(kind::kDenied, "wrong operator key"));
          return;
        }
        self->BecomeSignedIn(Identity{"", true}, "", 0);
        spdlog::info("{} signed in as the operator", self->address_);
        self->Answer(id, Json{{"operator", true}});
      };
      // Without a wait the requests sent behind it already count as the operator's.
      if (attempt.wait.count() == 0)
        check();
      else
        s.executor.After(attempt.wait, std::move(check));
      return;
    }
    case Op::Get:
      s.database.Get(CurrentIdentity(), r.path,
                     [self, id](Result<Json> result) { self->Answer(id, std::move(result)); });
      return;
    case Op::Query:
      s.database.RunQuery(CurrentIdentity(), r.path, *r.query,
                          [self, id](Result<Json> result) { self->Answer(id, std::move(result)); });
      return;
    case Op::Set:
    case Op::Push:
    case Op::Remove:
    case Op::CompareAndSet: {
      WriteOp op = r.op == Op::Set      ? WriteOp::Set
                   : r.op == Op::Push   ? WriteOp::Push
                   : r.op == Op::Remove ? WriteOp::Remove
                                        : WriteOp::CompareAndSet;
      s.database.Write(
          CurrentIdentity(),
          WriteRequest{op, std::move(r.path), std::move(r.value), std::move(r.expected)},
          [self, id](Result<Json> result, Json current) {
            self->Answer(id, std::move(result), current.is_null() ? nullptr : &current);
          });
      return;
    }
    case Op::CompareAndSetAll: {
      std::vector<WriteRequest> writes;
      for (auto& w : r.writes)
        writes.push_back(WriteRequest{WriteOp::CompareAndSet, std::move(w.path), std::move(w.value),
                                      std::move(w.expected)});
      s.database.WriteAll(
          CurrentIdentity(), std::move(writes), [self, id](Result<Json> result, Json current) {
            self->Answer(id, std::move(result), current.is_null() ? nullptr : &current);
          });
      return;
    }
    case Op::Listen:
      Listen(id, std::move(r));
      return;
    case Op::StoreProducts:
    case Op::StoreReceiptKey:
    case Op::StorePurchase:
    case Op::StoreFinish:
    case Op::StoreConfirm:
    case Op::StoreUnfinished:
    case Op::StoreCredit:
      s.store->Handle(CurrentIdentity(), r, [self, id](Result<Json> a) { self->Answer(id, a); });
      return;
    case Op::GamesSignIn:
    case Op::GamesUnlock:
    case Op::GamesAchievements:
    case Op::GamesOpen:
    case Op::GamesCommit:
    case Op::GamesRead:
      s.games->Handle(CurrentIdentity(), r, [self, id](Result<Json> a) { self->Answer(id, a); });
      return;
    case Op::Unlisten: {
      std::uint64_t dbId = 0;
      {
        std::lock_guard lock(mutex_);
        auto it = state_.listeners.find(r.listener);
        if (it != state_.listeners.end()) {
          dbId = it->second;
          state_.listeners.erase(it);
        }
      }
      if (dbId) service_.database.Unlisten(dbId);
      Answer(id, Json());
      return;
    }
  }
}

void ClientConnection::Listen(std::uint64_t id, Request r) {
  Identity who;
  Error refused;
  {
    std::lock_guard lock(mutex_);
    who = state_.identity;
    if (state_.listeners.count(r.listener))
      refused = MakeError(kind::kBadRequest, "listener number in use");
    else if (state_.listeners.size() >= service_.limits.maxListeners)
      refused = MakeError(kind::kQueueFull, "too many listeners on one connection");
  }
  auto peer = peer_.lock();
  if (!peer) refused = MakeError(kind::kUnavailable, "connection closed");
  if (!refused.kind.empty()) {
    Answer(id, refused);
    return;
  }
  auto dbId = service_.database.Listen(
      who, ListenRequest{std::move(r.path), r.listenKind, std::move(r.query), r.listener},
      std::weak_ptr<EventSink>(peer));
  if (!dbId) {
    Answer(id, dbId.error());
    return;
  }
  bool keep = false;
  {
    std::lock_guard lock(mutex_);
    // A sign-in or sign-out in the meantime would leave it filtered for
    // the wrong player.
    keep =
        !closed_ && state_.identity.uid == who.uid && state_.identity.isOperator == who.isOperator;
    if (keep) state_.listeners[r.listener] = dbId.value();
  }
  if (!keep) {
    service_.database.Unlisten(dbId.value());
    Answer(id, MakeError(kind::kUnauthenticated, "signed in as someone else meanwhile"));
    return;
  }
  Answer(id, Json{{"listener", r.listener}});
}

}  // namespace skyduel::cloud

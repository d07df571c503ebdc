/*
 * Takes one client's requests from text to answer. OnMessage ends an expired session, decodes the
 * text, applies the draining, rate and in-flight checks and counts the request in `inFlight_`;
 * Handle passes it to the auth, database, store or games code, and Answer takes it off the count
 * and sends the outcome. Callbacks may come on other threads, so `mutex_` guards `state_` and
 * `closed_`, and it is released before calls to the session registry, the database or the peer. A
 * change of who is signed in drops the listeners, including those the database is still
 * registering, which Listened then sorts out.
 */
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

// A sign-in that finishes after OnClosed sets a session again, so it is removed here as well. No
// lock is needed: callbacks hold a shared_ptr, and none is left by now.
ClientConnection::~ClientConnection() {
  DropListeners();
  if (!state_.sessionToken.empty()) service_.sessions.Remove(state_.sessionToken, this);
}

void ClientConnection::OnClosed() {
  std::string token;
  {
    std::lock_guard lock(mutex_);
    // Tells a Listened still to come that its listener must not be kept.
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
  // Removing comes before adding: when a client resumes the token it already has, the other order
  // would take out the new entry.
  if (!previous.empty()) service_.sessions.Remove(previous, this);
  // They were filtered for whoever was signed in before.
  DropListeners();
  if (!sessionToken.empty()) service_.sessions.Add(sessionToken, expires, weak_from_this());
}

void ClientConnection::EndSession(const std::string& sessionToken, const char* why) {
  {
    std::lock_guard lock(mutex_);
    // The session may have been replaced by the time this call comes, and the new one must stay.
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
  // For an id still 0, Listened finds the number gone and removes the database's listener itself.
  for (const auto& [number, id] : listeners)
    if (id) service_.database.Unlisten(id);  // 0: not registered yet
}

Identity ClientConnection::CurrentIdentity() {
  std::lock_guard lock(mutex_);
  return state_.identity;
}

void ClientConnection::Answer(const Asked& asked, Result<Json> result, const Json* current) {
  // Pairs with the fetch_add in OnMessage, so each handled request must get here exactly once. One
  // left unanswered would hold its place for good, and a second answer could wrap the unsigned
  // count from 0 to a huge number, after which requests are refused as over the limit.
  inFlight_.fetch_sub(1);
  if (service_.metrics)
    service_.metrics->CountRequest(asked.op, result ? nullptr : &result.error(),
                                   std::chrono::steady_clock::now() - asked.start);
  // The client may have gone while the work ran; the request is counted in the metrics all the
  // same and only the sending is skipped.
  auto peer = peer_.lock();
  if (!peer) return;
  if (result) {
    peer->Send(EncodeResult(asked.id, result.value()));
    return;
  }
  Error error = result.error();
  // What failed inside (a database's own error text) is for the log only.
  if (error.kind == kind::kUnavailable || error.kind == kind::kInternal) {
    spdlog::warn("{}: request {} failed: {} ({})", address_, asked.id, error.message, error.kind);
    error.message = "the service cannot do this now; try again";
  }
  peer->Send(EncodeError(asked.id, error, current));
}

void ClientConnection::Reject(std::uint64_t id, std::optional<Op> op, const Error& error) {
  if (service_.metrics) service_.metrics->CountRequest(op, &error, {});
  if (auto peer = peer_.lock()) peer->Send(EncodeError(id, error));
}

void ClientConnection::BadMessage(std::uint64_t id, const Error& error) {
  Reject(id, std::nullopt, error);
  // The count is kept for the connection's whole life. With a limit of 16, the 16th malformed
  // request still gets its error, and then the peer is closed.
  if (++badMessages_ >= service_.limits.maxBadMessages)
    if (auto peer = peer_.lock())
      peer->Close(MakeError(error.kind,
                            fmt::format("too many malformed requests; last: {}", error.message)));
}

void ClientConnection::OnMessage(std::string_view text) {
  const auto start = std::chrono::steady_clock::now();
  std::string expired;
  {
    std::lock_guard lock(mutex_);
    if (state_.sessionExpires != 0 && state_.sessionExpires <= service_.auth.Now())
      expired = state_.sessionToken;
  }
  // EndSession takes the mutex itself, so it is called after the block, and with a copy, since it
  // clears `state_.sessionToken`. Coming before Handle, it makes this very request count as signed
  // out.
  if (!expired.empty()) EndSession(expired, "expired");
  std::uint64_t id = 0;
  auto request = DecodeRequest(text, id);
  if (!request) {
    BadMessage(id, request.error());
    return;
  }
  // Checked after decoding, so that the refusal can carry the request's id.
  if (draining_) {
    Reject(id, request->op,
           MakeError(kind::kDraining, "this node is going down; send it to another"));
    return;
  }
  if (!rate_.Allow()) {
    Reject(id, request->op, MakeError(kind::kRateLimited, "too many requests; slow down"));
    if (++rejectedForRate_ >= service_.limits.maxRejectedForRate)
      if (auto peer = peer_.lock())
        peer->Close(MakeError(kind::kRateLimited, "request rate exceeded"));
    return;
  }
  // Checking first and adding later needs no lock: texts come one at a time, so meanwhile other
  // threads can only lower the count. At a limit of 256, a 257th waiting request is refused.
  if (inFlight_.load() >= service_.limits.maxInFlight) {
    Reject(id, request->op, MakeError(kind::kQueueFull, "too many requests waiting for an answer"));
    return;
  }
  inFlight_.fetch_add(1);
  Handle(std::move(request).value(), start);
}

void ClientConnection::CountThrottled(const Throttle::Attempt& attempt) {
  if (!service_.metrics) return;
  if (!attempt.admitted)
    service_.metrics->CountThrottled(CloudMetrics::Throttled::Refused);
  else if (attempt.wait.count() > 0)
    service_.metrics->CountThrottled(CloudMetrics::Throttled::Held);
}

void ClientConnection::SignedInAs(const Result<SignedIn>& result, const Asked& asked,
                                  const char* how) {
  if (!result) {
    // Neither the e-mail nor anything the client sent goes to the log.
    spdlog::info("{} not {}: {}", address_, how, result.error().kind);
    Answer(asked, result.error());
    return;
  }
  spdlog::info("{} {} as {}", address_, how, result->user.uid);
  // The identity changes before the answer goes out, so a client that waits for the answer has its
  // next request handled as the new player.
  BecomeSignedIn(Identity{result->user.uid, false}, result->sessionToken, result->expires);
  Json user = UserJson(result->user);
  user["token"] = result->sessionToken;
  Answer(asked, std::move(user));
}

void ClientConnection::Handle(Request r, std::chrono::steady_clock::time_point start) {
  // Captured by the callbacks that finish later, so the connection outlives its transport until
  // they are done.
  auto self = shared_from_this();
  Service& s = service_;
  const Asked asked{r.id, r.op, start};
  switch (r.op) {
    case Op::Status:
      Answer(asked,
             Json{{"status", "ok"}, {"version", kProtocolVersion}, {"devIssuer", s.devIssuer}});
      return;
    case Op::Register: {
      auto attempt = s.auth.BeginRegistration(address_);
      CountThrottled(attempt);
      if (!attempt.admitted) {
        Answer(asked,
               MakeError(kind::kRateLimited, "too many registrations at once; wait a moment"));
        return;
      }
      s.executor.After(attempt.wait,
                       [self, asked, email = r.email, password = r.password, attempt] {
                         self->service_.executor.Blocking([self, asked, email, password, attempt] {
                           auto result = self->service_.auth.Register(email, password);
                           // Ends the attempt whether or not Register succeeded, and before the
                           // answer, so it is over by the time the client hears.
                           self->service_.auth.EndRegistration(attempt);
                           self->SignedInAs(result, asked, "registered");
                         });
                       });
      return;
    }
    case Op::SignIn: {
      auto attempt = s.auth.BeginSignIn(r.email, address_);
      CountThrottled(attempt);
      if (!attempt.admitted) {
        spdlog::info("{} not signed in: too many attempts under way", address_);
        Answer(asked, MakeError(kind::kRateLimited, "too many sign-in attempts; wait a moment"));
        return;
      }
      if (attempt.wait.count() > 0)
        spdlog::debug("sign-in from {} held back {} ms after repeated failures", address_,
                      attempt.wait.count());
      // The wait comes before the check, so a right password guessed
      // during a lockout is not answered any faster.
      s.executor.After(attempt.wait,
                       [self, asked, email = r.email, password = r.password, attempt] {
                         // SignIn is given the attempt itself, so unlike registration there is no
                         // separate call here to end it.
                         self->service_.executor.Blocking([self, asked, email, password, attempt] {
                           self->SignedInAs(self->service_.auth.SignIn(email, password, attempt),
                                            asked, "signed in");
                         });
                       });
      return;
    }
    case Op::SignInWithIdToken:
      s.executor.Blocking([self, asked, token = r.token] {
        self->SignedInAs(self->service_.auth.SignInWithIdToken(token), asked,
                         "signed in with an ID token");
      });
      return;
    case Op::DevIdToken:
      // Only hands out a token; this connection stays signed in as it was.
      s.executor.Blocking([self, asked, account = r.account, secret = r.token] {
        auto token = self->service_.auth.IssueDevIdToken(account, secret);
        if (!token)
          self->Answer(asked, token.error());
        else
          self->Answer(asked, Json{{"idToken", token.value()}});
      });
      return;
    case Op::Resume:
      s.executor.Blocking([self, asked, token = r.token] {
        self->SignedInAs(self->service_.auth.Resume(token), asked, "resumed a session");
      });
      return;
    case Op::UpdateProfile: {
      Identity who = CurrentIdentity();
      // The operator's uid is empty too, so the operator is refused here as well.
      if (who.uid.empty()) {
        Answer(asked, MakeError(kind::kUnauthenticated, "sign in first"));
        return;
      }
      s.executor.Blocking([self, asked, uid = who.uid, name = r.displayName] {
        // Without a name nothing changes and the answer is still a success; an empty name that was
        // sent is passed on.
        if (name)
          if (auto st = self->service_.auth.UpdateDisplayName(uid, *name); !st) {
            self->Answer(asked, st.error());
            return;
          }
        self->Answer(asked, Json());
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
      // Signs out here at once, so requests sent right behind this one no longer run as the
      // player. `token` and `uid` were copied first because this clears them.
      BecomeSignedIn(Identity{}, "", 0);
      s.executor.Blocking([self, asked, token, uid] {
        auto st = self->service_.auth.SignOut(token);
        // Done even if the SignOut call returned an error, so that the session's other connections
        // do not stay signed in.
        if (!token.empty()) {
          // Every other connection on this session is signed out with it.
          self->service_.sessions.Revoke(token);
          spdlog::info("{} signed out of {}", self->address_, uid);
        }
        self->Answer(asked, st ? Result<Json>(Json()) : Result<Json>(st.error()));
      });
      return;
    }
    case Op::OperatorSignIn: {
      auto attempt = s.auth.BeginOperatorSignIn(address_);
      CountThrottled(attempt);
      if (!attempt.admitted) {
        Answer(asked, MakeError(kind::kRateLimited, "too many operator attempts; wait a moment"));
        return;
      }
      auto check = [self, asked, key = r.token, attempt] {
        if (!self->service_.auth.CheckOperatorKey(key, attempt)) {
          spdlog::warn("{} gave a wrong operator key", self->address_);
          self->Answer(asked, MakeError(kind::kDenied, "wrong operator key"));
          return;
        }
        // No uid, no token and expiry 0: neither the expiry check in OnMessage nor the session
        // registry applies to the operator.
        self->BecomeSignedIn(Identity{"", true}, "", 0);
        spdlog::info("{} signed in as the operator", self->address_);
        self->Answer(asked, Json{{"operator", true}});
      };
      // Without a wait the requests sent behind it already count as the operator's.
      if (attempt.wait.count() == 0)
        check();
      else
        s.executor.After(attempt.wait, std::move(check));
      return;
    }
    case Op::Get:
      s.database.Get(CurrentIdentity(), r.path, [self, asked](Result<Json> result) {
        self->Answer(asked, std::move(result));
      });
      return;
    case Op::Query:
      s.database.RunQuery(CurrentIdentity(), r.path, *r.query, [self, asked](Result<Json> result) {
        self->Answer(asked, std::move(result));
      });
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
          [self, asked](Result<Json> result, Json current) {
            // A null `current` means there is no value to report, so an error goes out without
            // one.
            self->Answer(asked, std::move(result), current.is_null() ? nullptr : &current);
          });
      return;
    }
    case Op::CompareAndSetAll: {
      std::vector<WriteRequest> writes;
      for (auto& w : r.writes)
        writes.push_back(WriteRequest{WriteOp::CompareAndSet, std::move(w.path), std::move(w.value),
                                      std::move(w.expected)});
      s.database.WriteAll(
          CurrentIdentity(), std::move(writes), [self, asked](Result<Json> result, Json current) {
            self->Answer(asked, std::move(result), current.is_null() ? nullptr : &current);
          });
      return;
    }
    case Op::Listen:
      Listen(asked, std::move(r));
      return;
    // Their steps read the tree in memory: they start once what came
    // before (on this node, and on the others) is in it.
    case Op::StoreProducts:
    case Op::StoreReceiptKey:
    case Op::StorePurchase:
    case Op::StoreFinish:
    case Op::StoreConfirm:
    case Op::StoreUnfinished:
    case Op::StoreCredit:
      // The identity is taken now and not when the wait ends, so a sign-out in between does not
      // change whose request this is. `r` is copied because the original is gone when the callback
      // runs. The service must have its `store` set before such a request comes.
      s.database.WhenDurable([self, asked, who = CurrentIdentity(), r](const Status& settled) {
        if (!settled) return self->Answer(asked, settled.error());
        self->service_.store->Handle(who, r,
                                     [self, asked](Result<Json> a) { self->Answer(asked, a); });
      });
      return;
    case Op::GamesSignIn:
    case Op::GamesUnlock:
    case Op::GamesAchievements:
    case Op::GamesOpen:
    case Op::GamesCommit:
    case Op::GamesRead:
      s.database.WhenDurable([self, asked, who = CurrentIdentity(), r](const Status& settled) {
        if (!settled) return self->Answer(asked, settled.error());
        self->service_.games->Handle(who, r,
                                     [self, asked](Result<Json> a) { self->Answer(asked, a); });
      });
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
      // 0 means an unknown number or one still being registered, and both are answered as a
      // success. In the second case Listened finds the number gone and removes the listener.
      if (dbId) service_.database.Unlisten(dbId);
      Answer(asked, Json());
      return;
    }
  }
}

void ClientConnection::Listen(const Asked& asked, Request r) {
  Identity who;
  // An empty kind means not refused.
  Error refused;
  {
    // Looking up the number, checking the limit and reserving happen under one lock, together with
    // reading the identity that Listened compares against later.
    std::lock_guard lock(mutex_);
    who = state_.identity;
    if (state_.listeners.count(r.listener))
      refused = MakeError(kind::kBadRequest, "listener number in use");
    else if (state_.listeners.size() >= service_.limits.maxListeners)
      refused = MakeError(kind::kQueueFull, "too many listeners on one connection");
    else
      state_.listeners[r.listener] = 0;  // the number is taken until it is known
  }
  auto peer = peer_.lock();
  if (!peer && refused.kind.empty()) {
    std::lock_guard lock(mutex_);
    state_.listeners.erase(r.listener);
    refused = MakeError(kind::kUnavailable, "connection closed");
  }
  if (!refused.kind.empty()) {
    Answer(asked, refused);
    return;
  }
  const std::uint64_t number = r.listener;
  service_.database.Listen(
      who, ListenRequest{std::move(r.path), r.listenKind, std::move(r.query), number},
      std::weak_ptr<EventSink>(peer),
      [self = shared_from_this(), asked, number, who](Result<std::uint64_t> dbId) {
        self->Listened(asked, number, who, std::move(dbId));
      });
}

void ClientConnection::Listened(const Asked& asked, std::uint64_t number, const Identity& who,
                                Result<std::uint64_t> dbId) {
  // `reserved` says the number still waits for its id, `same` that the connection is open and its
  // identity unchanged; the listener is kept only when both hold. After an Unlisten `reserved` is
  // false and `same` true, which gives a bad request. After a player's sign-out both are false,
  // which gives unauthenticated.
  bool reserved = false, same = false;
  {
    std::lock_guard lock(mutex_);
    auto it = state_.listeners.find(number);
    reserved = it != state_.listeners.end() && it->second == 0;
    // A sign-in or sign-out in the meantime would leave it filtered for
    // the wrong player.
    same =
        !closed_ && state_.identity.uid == who.uid && state_.identity.isOperator == who.isOperator;
    // The conditions here and on the next line exclude each other, so `it` is not used once
    // erased.
    if (reserved && (!dbId || !same)) state_.listeners.erase(it);
    if (reserved && dbId && same) it->second = dbId.value();
  }
  if (!dbId) {
    Answer(asked, dbId.error());
    return;
  }
  if (reserved && same) {
    Answer(asked, Json{{"listener", number}});
    return;
  }
  // The database now has a listener that nothing on this side refers to, so it is removed here.
  service_.database.Unlisten(dbId.value());
  Answer(asked, same ? MakeError(kind::kBadRequest, "the listener was removed meanwhile")
                     : MakeError(kind::kUnauthenticated, "signed in as someone else meanwhile"));
}

}  // namespace skyduel::cloud

/*
 * Sends sign-in, achievement and saved-game requests through the cloud connection's core and turns
 * the JSON answers into the service's own types. Initialize, Activate and Authenticate have to
 * come in that order; the requests after them go through Access::Ask, which checks the state, adds
 * the player's id and passes the answer to a finishing function given by the caller. Answers hold
 * the shared State only weakly, so one that comes after the service is destroyed still completes
 * its promise but changes no state.
 */
#include "platform/gameservice/games_service.h"

#include <sodium.h>

#include "platform/cloud/connection_core.h"
#include "services/protocol/cloud/error_kinds.h"

namespace platform::gameservice {
namespace {

using cloud::detail::Json;
using cloud::detail::Op;
using cloud::detail::ResultOf;
using cloud::detail::ServerMessage;
using skyduel::Error;
using skyduel::MakeError;
using skyduel::Result;
using skyduel::Status;
using skyduel::cloud::Member;
using skyduel::cloud::StringMember;
using skyduel::cloud::UnsignedMember;
namespace kind = skyduel::cloud::kind;

// What this client refuses before asking the service.
constexpr const char* kNotActivated = "not-activated";
constexpr const char* kSavedGamesDisabled = "saved-games-disabled";

std::string Base64(const std::vector<std::uint8_t>& bytes) {
  constexpr int variant = sodium_base64_VARIANT_ORIGINAL;
  // The length libsodium gives counts the terminating NUL: 3 bytes need 5 characters here, and the
  // resize below cuts them to the 4 of the text.
  std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), variant);
  out.resize(out.find('\0'));
  return out;
}

Result<std::vector<std::uint8_t>> FromBase64(const std::string& text) {
  // Four characters hold three bytes, and the extra 3 cover an incomplete last group: 10
  // characters reserve 9 bytes. The buffer is cut to the decoded length afterwards.
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return MakeError(kind::kBadJson, "the saved game's data is not base64");
  bytes.resize(length);
  return bytes;
}

// Shared by opening and committing, whose answers describe a game with the same members. The
// revision read here is the one CommitUpdate sends when it is given this game.
SavedGame SavedGameOf(const Json& j) {
  SavedGame g;
  g.filename = StringMember(j, "name");
  g.revision = UnsignedMember(j, "revision");
  g.totalTimePlayed = std::chrono::milliseconds(UnsignedMember(j, "playedTime"));
  g.description = StringMember(j, "description");
  g.lastModified = skyduel::cloud::IntegerMember(j, "modified");
  g.size = UnsignedMember(j, "size");
  return g;
}

}  // namespace

// An empty kind means no error. A kind not listed here ends as InternalError, so a new one that
// the game must tell apart has to be added to a group.
RequestStatus StatusOf(const Error& e) {
  if (e.kind.empty()) return RequestStatus::Success;
  if (e.kind == kind::kGamesSignInRequired || e.kind == kind::kUnauthenticated ||
      e.kind == kNotActivated)
    return RequestStatus::AuthenticationError;
  if (e.kind == kind::kBadRequest || e.kind == kind::kSavedGameLimit ||
      e.kind == kind::kUnknownAchievement || e.kind == kSavedGamesDisabled)
    return RequestStatus::BadInputError;
  return RequestStatus::InternalError;
}

// Held by shared_ptr so that the callbacks of requests under way can keep a weak_ptr to it and
// notice that the service is gone.
struct GamesService::State {
  std::shared_ptr<cloud::detail::ConnectionCore> core;
  ClientConfiguration configuration;
  bool initialized = false;
  bool activated = false;
  std::optional<Player> player;
};

GamesService::GamesService(cloud::Connection& connection) : state_(std::make_shared<State>()) {
  state_->core = connection.Core();
}

GamesService::~GamesService() = default;

void GamesService::Initialize(ClientConfiguration configuration) {
  state_->configuration = configuration;
  state_->initialized = true;
}

void GamesService::Activate() {
  // Activating before Initialize leaves the flag false, and a later Initialize does not raise it:
  // Activate has to be called again.
  state_->activated = state_->initialized;
}

bool GamesService::IsAuthenticated() const {
  return state_->player.has_value();
}

void GamesService::SignOut() {
  // Forgets the player on this side only; nothing is sent. The service stays initialised and
  // activated, so Authenticate may follow directly.
  state_->player.reset();
}

// The desktop's player is the one signed in to the game: there is nobody to
// ask for, so both modes sign in the same way.
engine::Future<Result<Player>> GamesService::Authenticate(SignInMode) {
  if (!state_->activated)
    return engine::Future<Result<Player>>::Ready(
        MakeError(kNotActivated, "initialise and activate the games service first"));
  engine::Promise<Result<Player>> promise;
  std::weak_ptr<State> weak = state_;
  state_->core->Request(Op::GamesSignIn, Json::object(),
                        [weak, promise](Result<ServerMessage> answer) {
                          auto signedIn = ResultOf(std::move(answer));
                          auto state = weak.lock();
                          if (!signedIn) {
                            // A failed sign-in also drops a player from an earlier one, so
                            // IsAuthenticated() does not go on reporting the old player.
                            if (state) state->player.reset();
                            return promise.SetValue(signedIn.error());
                          }
                          Player player{StringMember(signedIn.value(), "playerId"),
                                        StringMember(signedIn.value(), "displayName")};
                          // Stored before the promise is completed, so code waiting for the future
                          // can make its first request at once; Ask refuses while no player is
                          // set.
                          if (state) state->player = player;
                          promise.SetValue(std::move(player));
                        });
  return promise.GetFuture();
}

// Sends a request for the authenticated player and completes with
// `finish(result)`. The service no longer knowing the player signs it out
// here too.
struct GamesService::Access {
  // T is a Status or a Result, as both can be made from an error. `finish` gets failed answers too
  // and has to check for them before it reads the JSON. The two refusals below complete at once,
  // without calling `finish` or the service.
  template <class T, class Finish>
  static engine::Future<T> Ask(const std::shared_ptr<State>& state, Op op, Json fields,
                               bool savedGame, Finish finish) {
    if (!state->player)
      return engine::Future<T>::Ready(
          MakeError(kind::kGamesSignInRequired, "authenticate the player first"));
    if (savedGame && !state->configuration.savedGames)
      return engine::Future<T>::Ready(
          MakeError(kSavedGamesDisabled, "the client was configured without saved games"));
    fields["player"] = state->player->id;
    engine::Promise<T> promise;
    std::weak_ptr<State> weak = state;
    state->core->Request(op, std::move(fields),
                         [weak, promise, finish](Result<ServerMessage> answer) {
                           auto result = ResultOf(std::move(answer));
                           // The player is dropped before `finish` and the promise run, so whoever
                           // handles this error already sees IsAuthenticated() as false and can
                           // authenticate again.
                           if (!result && result.error().kind == kind::kGamesSignInRequired)
                             if (auto s = weak.lock()) s->player.reset();
                           promise.SetValue(finish(std::move(result)));
                         });
    return promise.GetFuture();
  }
};

engine::Future<Status> GamesService::ReportProgress(const std::string& achievementId,
                                                    double progress) {
  // Tested before the sign-in check in Ask: 99.5 gives a bad-request error, which StatusOf maps to
  // BadInputError, while 100 is sent. The request carries no progress figure, only the identifier.
  if (progress < 100)
    return engine::Future<Status>::Ready(
        MakeError(kind::kBadRequest, "only completed achievements are reported"));
  return Access::Ask<Status>(state_, Op::GamesUnlock, {{"achievement", achievementId}}, false,
                             [](Result<Json> r) -> Status {
                               if (!r) return r.error();
                               return skyduel::Ok{};
                             });
}

engine::Future<Result<std::vector<std::string>>> GamesService::LoadAchievements() {
  return Access::Ask<Result<std::vector<std::string>>>(
      state_, Op::GamesAchievements, Json::object(), false,
      [](Result<Json> r) -> Result<std::vector<std::string>> {
        if (!r) return r.error();
        std::vector<std::string> ids;
        // An "unlocked" that is not an array gives an empty list and entries that are not strings
        // are skipped; neither turns a good answer into an error.
        Json list = Member(r.value(), "unlocked");
        for (const auto& id : list.is_array() ? list : Json::array())
          if (id.is_string()) ids.push_back(id.get<std::string>());
        return ids;
      });
}

engine::Future<Result<SavedGame>> GamesService::OpenWithAutomaticConflictResolution(
    const std::string& filename) {
  return Access::Ask<Result<SavedGame>>(state_, Op::GamesOpen, {{"name", filename}}, true,
                                        [](Result<Json> r) -> Result<SavedGame> {
                                          if (!r) return r.error();
                                          return SavedGameOf(r.value());
                                        });
}

engine::Future<Result<SavedGame>> GamesService::CommitUpdate(
    const SavedGame& game, const SavedGameUpdate& update, const std::vector<std::uint8_t>& data) {
  // `game` is sent as the caller holds it and is not updated; the committed state comes back as a
  // new SavedGame. Negative played time is raised to 0 before the cast, since -1 would become
  // 18446744073709551615 as an unsigned number.
  Json fields = {{"name", game.filename},
                 {"revision", game.revision},
                 {"data", Base64(data)},
                 {"playedTime",
                  static_cast<std::uint64_t>(std::max<std::int64_t>(0, update.playedTime.count()))},
                 {"description", update.description}};
  return Access::Ask<Result<SavedGame>>(state_, Op::GamesCommit, std::move(fields), true,
                                        [](Result<Json> r) -> Result<SavedGame> {
                                          if (!r) return r.error();
                                          return SavedGameOf(r.value());
                                        });
}

engine::Future<Result<std::vector<std::uint8_t>>> GamesService::ReadBinaryData(
    const SavedGame& game) {
  // Only the name is sent, not the revision, so `game` picks which saved game is read and not
  // which state of it. Data that does not decode fails with the bad-json kind although the request
  // itself succeeded.
  return Access::Ask<Result<std::vector<std::uint8_t>>>(
      state_, Op::GamesRead, {{"name", game.filename}}, true,
      [](Result<Json> r) -> Result<std::vector<std::uint8_t>> {
        if (!r) return r.error();
        return FromBase64(StringMember(r.value(), "data"));
      });
}

}  // namespace platform::gameservice

/*
 * Keeps one login object alive across scenes and signs the games service's player in whenever the
 * game's account changes. Awake decides whether this object stays, Start launches the endless
 * SignIn loop, and quitting signs out. An object that gives way sets leaving_, which Start and
 * OnApplicationQuit check before touching the service.
 */
#include "game/gameservice/games_service_login.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "game/gameservice/games_service_setup.h"
#include "game/shell/services.h"
#include "platform/cloud/auth.h"
#include "platform/gameservice/games_service.h"

namespace game {
namespace {

bool AnotherStays(engine::Scene& scene, const engine::GameObject& self) {
  for (engine::GameObject* o : scene.FindWithTag(self.tag())) {
    if (o == &self) continue;
    auto* login = o->GetComponent<GamesServiceLogin>();
    // One that is already leaving does not count; otherwise two objects could each give way to the
    // other and none would remain.
    if (login && !login->leaving()) return true;
  }
  return false;
}

std::string SignedInAccount(const Services& services) {
  if (!services.auth || !services.auth->CurrentUser()) return {};
  return services.auth->CurrentUser()->uid;
}

}  // namespace

void GamesServiceLogin::Awake() {
  if (AnotherStays(engine().persistentScene(), gameObject()) ||
      AnotherStays(scene(), gameObject())) {
    // Set before Destroy, so that the other methods and AnotherStays already see this object as
    // gone.
    leaving_ = true;
    Destroy(gameObject());
    return;
  }
  engine().DontDestroyOnLoad(gameObject());
}

void GamesServiceLogin::Start() {
  if (leaving_) return;
  Services* services = Services::Of(engine());
  if (!services || !services->gamesService) return;
  gameservice::ActivateGamesService(*services->gamesService);
  StartTask(SignIn());
}

engine::Task GamesServiceLogin::SignIn() {
  Services& services = *Services::Of(engine());
  platform::gameservice::GamesService& games = *services.gamesService;
  for (;;) {
    // A sign-out of the game's account ends the games service's player too.
    co_await engine::Until([&] {
      std::string account = SignedInAccount(services);
      // Forgetting the account on sign-out makes the same player signing in again count as a
      // change.
      if (account.empty()) signedInFor_.clear();
      return !account.empty() && account != signedInFor_;
    });
    // Noted before the attempt, so a failed sign-in is not repeated at once but waits for the next
    // change of account. A change during the attempt is noticed on the next round.
    signedInFor_ = SignedInAccount(services);
    auto player = co_await games.Authenticate(platform::gameservice::SignInMode::NoPrompt);
    if (player)
      engine::log::Info("games service: signed in as {}", player.value().id);
    else
      engine::log::Info("games service: not signed in ({})", player.error().kind);
  }
}

void GamesServiceLogin::OnApplicationQuit() {
  // A duplicate giving way must not sign out the player whom the remaining object signed in.
  if (leaving_) return;
  if (Services* services = Services::Of(engine()); services && services->gamesService)
    services->gamesService->SignOut();
}

}  // namespace game

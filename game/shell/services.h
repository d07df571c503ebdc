#pragma once
// The service clients the application hands the game for the whole run.
// Components reach them with Services::Of(engine()).

#include "platform/relay/relay_types.h"

namespace engine {
class Engine;
}
namespace platform {
class RelayClient;
}
namespace platform::cloud {
class Auth;
class Database;
class RoomTickets;
}  // namespace platform::cloud
namespace platform::store {
class CloudStore;
}
namespace platform::gameservice {
class GamesService;
}

namespace game {

struct Services {
  platform::cloud::Auth* auth = nullptr;
  platform::cloud::Database* database = nullptr;
  platform::cloud::RoomTickets* roomTickets = nullptr;
  platform::RelayClient* relay = nullptr;
  platform::store::CloudStore* store = nullptr;
  platform::gameservice::GamesService* gamesService = nullptr;
  // The connection settings of every relay connect: the address, the wire
  // protocol and the application's version string.
  platform::ConnectSettings relaySettings;
  // False when the run starts in a scene it names (--scene): the sign-in
  // scene then skips the first start's detour to the training course.
  bool startupRoute = true;

  // The services of this run; null when the application provided none
  // (unit tests of single components).
  static Services* Of(engine::Engine& engine);
};

}  // namespace game

#pragma once
// The game's clients of the cloud (platform/cloud) on one connection, as a
// phone holds them, for tests against real servers.

#include <chrono>
#include <string>
#include <vector>

#include "platform/cloud/auth.h"
#include "platform/cloud/connection.h"
#include "platform/cloud/database.h"

namespace skyduel::test {

struct Game {
  // `others`: further nodes the connection goes on with.
  static platform::cloud::ConnectionOptions Options(const std::string& url,
                                                    std::vector<std::string> others = {}) {
    platform::cloud::ConnectionOptions o;
    o.url = url;
    o.otherUrls = std::move(others);
    o.minBackoff = std::chrono::milliseconds(50);
    return o;
  }
  Game(engine::MainLoopQueue& queue, const std::string& url, std::vector<std::string> others = {})
      : connection(queue, Options(url, std::move(others))), auth(connection), db(connection) {}
  platform::cloud::Connection connection;
  platform::cloud::Auth auth;
  platform::cloud::Database db;
};

}  // namespace skyduel::test

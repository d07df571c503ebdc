#pragma once
// Blocking clients signed up as fresh players of a test server.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "services/cloud/client/blocking_client.h"
#include "tests/integration/cloud/cloud_process.h"

namespace skyduel::test {

using cloud::BlockingClient;
using cloud::Json;
using cloud::Op;

struct Player {
  std::unique_ptr<BlockingClient> client;
  std::string uid;
  std::string email;
  std::string token;
};

// `from` is a loopback address (127.0.0.x) that plays another machine;
// `origin` the web page a browser would name.
inline BlockingClient::Options ConnectFrom(const std::string& from,
                                           const std::string& origin = "") {
  BlockingClient::Options options;
  options.from = from;
  options.origin = origin;
  return options;
}

inline std::unique_ptr<BlockingClient> Connect(const CloudProcess& server,
                                               const std::string& from = "") {
  auto c = BlockingClient::Connect(server.Url(), ConnectFrom(from));
  EXPECT_TRUE(c.ok()) << (c.ok() ? "" : c.error().message);
  return c.ok() ? std::move(c).value() : nullptr;
}

// Registers `email` (password "secret1") on a new connection.
inline Player SignUp(const CloudProcess& server, const std::string& email) {
  Player p;
  p.client = Connect(server);
  p.email = email;
  if (!p.client) return p;
  auto r = p.client->Ask(Op::Register, {{"email", email}, {"password", "secret1"}});
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().kind);
  if (r.ok()) {
    p.uid = r.value()["uid"].get<std::string>();
    p.token = r.value()["token"].get<std::string>();
  }
  return p;
}

inline std::unique_ptr<BlockingClient> Operator(const CloudProcess& server) {
  auto c = Connect(server);
  if (!c) return c;
  auto r = c->Ask(Op::OperatorSignIn, {{"key", server.AdminKey()}});
  EXPECT_TRUE(r.ok());
  return c;
}

// The error kind of an answer, "" when it succeeded.
inline std::string KindOf(const Result<Json>& r) {
  return r.ok() ? "" : r.error().kind;
}

}  // namespace skyduel::test

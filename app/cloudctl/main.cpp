// skyduel-cloudctl --cloud URL [--as EMAIL:PASSWORD | --admin-key-file F] COMMAND ...
// skyduel-cloudctl backup|restore [--db URL] [--data DIR] FILE
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/command_line/command_line.h"
#include "services/cloud/backup.h"
#include "services/cloud/client/blocking_client.h"
#include "services/protocol/cloud/error_kinds.h"

namespace {

using namespace skyduel;
using namespace skyduel::cloud;

// Prints "kind: message", or the kind alone when there is no message, to standard error so that
// standard output holds only results. It returns the exit code, which lets callers write return
// Fail(...).
int Fail(const Error& e) {
  std::fprintf(stderr, "%s%s%s\n", e.kind.c_str(), e.message.empty() ? "" : ": ",
               e.message.c_str());
  return 1;
}

int Print(const Json& j) {
  std::printf("%s\n", j.dump().c_str());
  return 0;
}

// The last argument of parse turns exceptions off: bad text comes back as a discarded value and
// becomes a kBadJson error here. Text has to carry its JSON quotes, so 42 and "bob" with its
// quotes are accepted, while a bare bob is refused.
Result<Json> ParseValue(const std::string& text) {
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return MakeError(kind::kBadJson, "not valid JSON: " + text);
  return j;
}

}  // namespace

// Runs one command per call: parse, connect, sign in if asked, send the request, print the answer.
// Every failure, a bad switch included, goes through Fail and exits with 1.
int main(int argc, char** argv) {
  namespace cl = skyduel::command_line;
  CLI::App app{"skyduel-cloudctl: talk to skyduel-cloud"};
  cl::Configure(app, "skyduel-cloudctl", SKYDUEL_VERSION);
  std::string url = "ws://127.0.0.1:7400", as, adminKeyFile;
  app.add_option("--cloud", url, "ws://HOST:PORT of the service");
  app.add_option("--as", as, "EMAIL:PASSWORD to sign in with");
  app.add_option("--admin-key-file", adminKeyFile, "file holding the operator key");
  // Exactly one subcommand is required. The chain of branches below relies on it, since its last
  // else takes the command to be status without testing.
  app.require_subcommand(1);

  // The subcommands share these variables, which works because only one of them is parsed in a
  // run.
  std::string path, value, expected, orderBy, equalTo, startAt, endAt, prefix, email, password,
      account;
  std::size_t limit = 0;
  int count = 0;
  double seconds = 0;
  bool childAdded = false;

  auto* reg = app.add_subcommand("register", "create an e-mail and password account");
  reg->add_option("email", email)->required();
  reg->add_option("password", password)->required();
  auto* get = app.add_subcommand("get", "read a path once");
  get->add_option("path", path)->required();
  auto* set = app.add_subcommand("set", "write a JSON value at a path");
  set->add_option("path", path)->required();
  set->add_option("value", value)->required();
  auto* push = app.add_subcommand("push", "append a JSON value under a generated key");
  push->add_option("path", path)->required();
  push->add_option("value", value)->required();
  auto* remove = app.add_subcommand("remove", "remove a path");
  remove->add_option("path", path)->required();
  auto* cas = app.add_subcommand("cas", "write VALUE only if the path still holds EXPECTED");
  cas->add_option("path", path)->required();
  cas->add_option("expected", expected)->required();
  cas->add_option("value", value)->required();
  auto* query = app.add_subcommand("query", "children ordered by a child key");
  auto* listen = app.add_subcommand("listen", "print listener events as JSON lines");
  // Both commands take the same filters, which queryJson below turns into one request field.
  for (auto* sub : {query, listen}) {
    sub->add_option("path", path)->required();
    sub->add_option("--order-by", orderBy, "child key to order by");
    sub->add_option("--equal-to", equalTo, "JSON value the key must equal");
    sub->add_option("--start-at", startAt, "JSON value the key starts at");
    sub->add_option("--end-at", endAt, "JSON value the key ends at");
    sub->add_option("--prefix", prefix, "text the key starts with");
    sub->add_option("--limit", limit, "at most this many children")
        ->transform(cl::WholeNumberIn(0, 1'000'000));
  }
  listen->add_flag("--child-added", childAdded, "report children added instead of the value");
  listen->add_option("--count", count, "stop after this many events")
      ->transform(cl::WholeNumberIn(0, 1'000'000'000));
  listen->add_option("--seconds", seconds, "stop after this long")->check(cl::PositiveNumber());
  auto* devToken = app.add_subcommand("dev-token", "an ID token from the development issuer");
  devToken->add_option("account", account)->required();
  app.add_subcommand("status", "the availability check");
  // These work on the storage itself, not through the service.
  std::string db, dataDir = ".", file;
  auto* backup = app.add_subcommand(
      "backup", "copy the data to FILE (SQLite: while the service runs; PostgreSQL: pg_dump)");
  auto* restore = app.add_subcommand(
      "restore",
      "put a copy back (SQLite: the service stopped; PostgreSQL: pg_restore, no node "
      "connected)");
  for (auto* sub : {backup, restore}) {
    sub->add_option("--db", db, "the service's --db: sqlite:PATH (default) or postgres://...");
    sub->add_option("--data", dataDir, "the service's --data (where sqlite:cloud.db lives)");
    sub->add_option("file", file)->required();
  }
  try {
    // Called directly and not through cl::Parse, so that a bad switch is reported in the same
    // "kind: message" form as the service's errors.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help
    return Fail(MakeError(kind::kBadRequest, e.what()));
  }

  // Handled before connecting, because these two need no running service; --cloud and the sign-in
  // switches play no part in them.
  if (backup->parsed() || restore->parsed()) {
    auto done = backup->parsed() ? BackUp(db, dataDir, file) : Restore(db, dataDir, file);
    if (!done) return Fail(done.error());
    return Print(Json{{backup->parsed() ? "backedUp" : "restored", file}});
  }

  auto client = BlockingClient::Connect(url);
  if (!client) return Fail(client.error());
  BlockingClient& c = *client.value();

  // The operator key wins: when both switches are given, --as is not looked at.
  if (!adminKeyFile.empty()) {
    std::ifstream in(adminKeyFile);
    if (!in) return Fail(MakeError(kind::kBadRequest, "cannot read " + adminKeyFile));
    std::stringstream ss;
    ss << in.rdbuf();
    std::string key = ss.str();
    // The service trims its own key file in the same way, so one file can serve both sides even if
    // it ends in a newline.
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r' || key.back() == ' '))
      key.pop_back();
    if (auto r = c.Ask(Op::OperatorSignIn, {{"key", key}}); !r) return Fail(r.error());
  } else if (!as.empty()) {
    // Splits at the first colon, so the password may contain colons: E:x:y signs in as E with the
    // password x:y.
    auto colon = as.find(':');
    if (colon == std::string::npos)
      return Fail(MakeError(kind::kBadRequest, "--as takes EMAIL:PASSWORD"));
    if (auto r =
            c.Ask(Op::SignIn, {{"email", as.substr(0, colon)}, {"password", as.substr(colon + 1)}});
        !r)
      return Fail(r.error());
  }

  // Gives a null value without --order-by, and the other filters then have no effect. The query
  // command refuses that null, while listen goes on without a query.
  auto queryJson = [&]() -> Result<Json> {
    if (orderBy.empty()) return Json();
    Json q = {{"orderBy", orderBy}};
    // Turns a prefix into a range: "ab" becomes "ab" up to "ab" followed by U+F8FF. That character
    // sorts after ordinary letters and digits, so "ab" and "abc" fall inside the range and "ac"
    // falls outside.
    if (!prefix.empty()) {
      q["startAt"] = prefix;
      q["endAt"] = prefix + "\xEF\xA3\xBF";  // U+F8FF
    }
    // Comes after the prefix, so an explicit --start-at or --end-at replaces the bound the prefix
    // set. Empty text means the switch was not given; an empty JSON string is two quote characters
    // and therefore still counts.
    for (auto [name, text] : {std::pair{"equalTo", &equalTo}, std::pair{"startAt", &startAt},
                              std::pair{"endAt", &endAt}}) {
      if (text->empty()) continue;
      auto v = ParseValue(*text);
      if (!v) return v.error();
      q[name] = v.value();
    }
    // A limit of 0 is left out of the request, the same as giving no --limit.
    if (limit) q["limit"] = limit;
    return q;
  };

  // The branches below leave their answer or error here, and the check at the end of main deals
  // with both.
  Result<Json> result = Json();
  if (reg->parsed()) {
    result = c.Ask(Op::Register, {{"email", email}, {"password", password}});
    // The session this opens ends with the tool: its token is no one's business.
    if (result) result.value().erase("token");
  } else if (get->parsed()) {
    result = c.Ask(Op::Get, {{"path", path}});
    // The explicit Json makes a separate copy first, because the member lives inside the object
    // that the assignment replaces.
    if (result) result = Json(result.value()["value"]);
  } else if (set->parsed() || push->parsed()) {
    auto v = ParseValue(value);
    if (!v) return Fail(v.error());
    result = c.Ask(set->parsed() ? Op::Set : Op::Push, {{"path", path}, {"value", v.value()}});
  } else if (remove->parsed()) {
    result = c.Ask(Op::Remove, {{"path", path}});
  } else if (cas->parsed()) {
    // Both texts are parsed and checked before anything is sent, so a typing mistake in either
    // leaves the path untouched.
    auto e = ParseValue(expected), v = ParseValue(value);
    if (!e) return Fail(e.error());
    if (!v) return Fail(v.error());
    result =
        c.Ask(Op::CompareAndSet, {{"path", path}, {"expected", e.value()}, {"value", v.value()}});
  } else if (query->parsed()) {
    auto q = queryJson();
    if (!q) return Fail(q.error());
    if (q.value().is_null()) return Fail(MakeError(kind::kBadRequest, "query needs --order-by"));
    result = c.Ask(Op::Query, {{"path", path}, {"query", q.value()}});
    if (result) result = Json(result.value()["children"]);
  } else if (devToken->parsed()) {
    result = c.Ask(Op::DevIdToken, {{"account", account}});
  } else if (listen->parsed()) {
    auto q = queryJson();
    if (!q) return Fail(q.error());
    Json fields = {{"path", path}, {"kind", childAdded ? "childAdded" : "value"}, {"listener", 1}};
    if (!q.value().is_null()) fields["query"] = q.value();
    if (auto r = c.Ask(Op::Listen, fields); !r) return Fail(r.error());
    // The time starts once the service has accepted the listener, so connecting and signing in do
    // not use it up. --seconds 1.5 gives 1500 ms; without the switch this value is not used.
    auto end = std::chrono::steady_clock::now() +
               std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    // A count of 0 sets no bound, and each printed event counts once.
    for (int seen = 0; count == 0 || seen < count; ++seen) {
      // Rounded up, so that a wait that runs out has reached the end.
      auto wait =
          seconds > 0
              ? std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
              : std::chrono::milliseconds(24 * 3600 * 1000);
      // The time can run out while events keep arriving, so it is checked before each wait too.
      // Without --seconds the wait is a day per event and this test does not end the loop.
      if (wait.count() <= 0) break;
      auto e = c.NextEvent(wait);
      if (!e) {
        // An error once the end has passed is the normal way out and exits with 0. Before the end,
        // or without --seconds, it is a failure.
        if (seconds > 0 && std::chrono::steady_clock::now() >= end) break;
        return Fail(e.error());
      }
      // A closing message carries the reason as an error, so it ends the tool with 1 instead of
      // being printed as an event.
      if (e.value().type == ServerMessage::Type::Closing) return Fail(e.value().error);
      Json line = e.value().payload;
      line["seq"] = e.value().seq;
      std::printf("%s\n", line.dump().c_str());
      // Flushed for each event, so that a program reading through a pipe gets it when it happens.
      std::fflush(stdout);
    }
    // Returns here because the events are already printed and there is no single result left to
    // print.
    return 0;
  } else {
    result = c.Ask(Op::Status, Json::object());
  }
  if (!result) return Fail(result.error());
  return Print(result.value());
}

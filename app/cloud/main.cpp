// skyduel-cloud: authentication and the realtime JSON tree of the game.
#include <signal.h>
#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include "app/command_line/command_line.h"
#include "app/log_output/log_output.h"
#include "services/cloud/server.h"

namespace {

using namespace skyduel::cloud;

// Splits at the last colon, so that an IPv6 host in brackets keeps its own colons: "[::1]:7400"
// gives host "::1" and port 7400. Returns false without a colon, with an empty host or with a port
// outside 0 to 65535. The host is written before the port is looked at, so a false return can
// leave it changed.
bool SplitHostPort(const std::string& text, std::string& host, std::uint16_t& port) {
  auto colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  // std::stoi throws both on text that does not begin with a number and on a value too large for
  // an int; either way the caller just gets false.
  try {
    int p = std::stoi(text.substr(colon + 1));
    // The range is checked before the cast, which would otherwise wrap 65536 to 0, the port that
    // asks for a free one.
    if (p < 0 || p > 65535) return false;
    port = static_cast<std::uint16_t>(p);
  } catch (...) {
    return false;
  }
  return !host.empty();
}

// Reads the whole file and takes newlines, carriage returns and spaces off its end, so a key saved
// with a final newline is the same key. Returns false only when the file cannot be opened: an
// empty file gives true and an empty key, so the caller has to check the length.
bool ReadKeyFile(const std::string& file, std::string& key) {
  std::ifstream in(file);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  key = ss.str();
  while (!key.empty() && (key.back() == '\n' || key.back() == '\r' || key.back() == ' '))
    key.pop_back();
  return true;
}

}  // namespace

// Turns the switches into ServerOptions, starts the server and sleeps until a stop signal. Exits
// with 2 for a switch, address or file it cannot use, with 1 when libsodium or the server does not
// start, and with 0 after a shutdown, --help or --version.
int main(int argc, char** argv) {
  namespace cl = skyduel::command_line;
  CLI::App app{"skyduel-cloud: accounts and the realtime profile tree of Skyduel"};
  cl::Configure(app, "skyduel-cloud", SKYDUEL_VERSION);
  std::string listen = "127.0.0.1:7400", logLevel = "info", logFormat = "text", sync = "full",
              passwordCost = "interactive";
  std::string adminKeyFile, devIssuerKeyFile;
  std::vector<std::string> trustIssuers;
  bool devIssuer = false;
  // Many switches write straight into these fields during cl::Parse, so a switch that is not given
  // leaves the default of ServerOptions in place. The strings above are translated into fields
  // only after parsing.
  ServerOptions options;
  app.add_option("--listen", listen, "HOST:PORT to listen on (port 0 picks a free one)");
  app.add_option("--data", options.dataDir, "directory for the database and keys");
  app.add_option("--db", options.db, "sqlite:PATH (default sqlite:cloud.db) or postgres://...");
  cl::AddLogLevel(app, logLevel);
  skyduel::log_output::AddLogFormat(app, logFormat);
  app.add_option("--sync", sync,
                 "full: every acknowledged write is on disk; normal: it survives a killed process")
      ->check(CLI::IsMember({"full", "normal"}));
  // WholeNumberIn rewrites the text it checks ("010" becomes "10"), and only transform() passes
  // the rewritten text on to the conversion.
  app.add_option("--threads", options.networkThreads, "network threads (0: one per core)")
      ->transform(cl::WholeNumberIn(0, 256));
  app.add_option("--admin-key-file", adminKeyFile,
                 "file holding the operator key (at least 16 characters)");
  app.add_flag("--dev-issuer", devIssuer,
               "run the development ID-token issuer for local platform accounts");
  app.add_option("--dev-issuer-key-file", devIssuerKeyFile,
                 "its secret key (default DATA/dev_issuer.key, created)");
  app.add_option("--trust-issuer", trustIssuers,
                 "NAME=PUBLIC_KEY_FILE of an ID-token issuer to accept");
  app.add_option("--audience", options.auth.audience, "the audience ID tokens must name");
  app.add_option("--password-cost", passwordCost,
                 "argon2id cost: interactive, moderate or minimal (tests only)")
      ->check(CLI::IsMember({"interactive", "moderate", "minimal"}));
  app.add_option("--request-rate", options.limits.requestRate, "requests per second per connection")
      ->check(cl::PositiveNumber());
  app.add_option("--request-burst", options.limits.requestBurst, "burst of requests per connection")
      ->check(cl::PositiveNumber());
  app.add_option("--max-connections", options.maxConnections,
                 "connections held at once (0: what the open-files limit leaves room for)")
      ->transform(cl::WholeNumberIn(0, 10'000'000));
  app.add_option("--max-connections-per-address", options.maxConnectionsPerAddress,
                 "connections held at once from one address")
      ->transform(cl::WholeNumberIn(1, 10'000'000));
  app.add_option(
      "--allow-origin", options.allowedOrigins,
      "a web origin (https://host) whose pages may open a WebSocket; others are refused");
  std::string storeProducts, storeKeyFile, achievements;
  app.add_option("--store-products", storeProducts,
                 "the sandbox store's products, prices and switches (default: built in)");
  app.add_option("--store-key-file", storeKeyFile,
                 "the store's receipt signing key (default DATA/store_receipt.key, created)");
  app.add_option("--achievements", achievements,
                 "the games service's achievement identifiers (default: built in)");
  std::string admin;
  app.add_option("--admin", admin,
                 "HOST:PORT of the operator's listener for /metrics and /ready (port 0 picks one)");
  int drainSeconds = 10;
  app.add_option("--drain-seconds", drainSeconds,
                 "on SIGTERM, how long requests already taken may take to be answered")
      ->transform(cl::WholeNumberIn(0, 3600));
  int throttleMs = 500;
  app.add_option("--throttle-base-ms", throttleMs, "first wait after repeated wrong passwords")
      ->transform(cl::WholeNumberIn(0, 600'000));
  // The test is >= 0 and not just nonzero because --help and --version give 0 and must end the
  // program too.
  if (int code = cl::Parse(app, argc, argv); code >= 0) return code;

  // sodium_init returns 1 when the library is already initialised, so only a negative result is a
  // failure. It has to run before other libsodium functions are used.
  if (sodium_init() < 0) {
    std::fprintf(stderr, "libsodium failed to initialise\n");
    return 1;
  }
  // The log goes to stderr: stdout carries only the "listening on" line
  // (and "admin on" with --admin).
  skyduel::log_output::Configure("skyduel-cloud", logFormat);
  skyduel::log_output::RouteSpdlog(logLevel);
  if (!SplitHostPort(listen, options.host, options.port)) {
    std::fprintf(stderr, "--listen takes HOST:PORT, got %s\n", listen.c_str());
    return 2;
  }
  // The IsMember check on --sync has left two possible names, so whatever is not "full" is
  // "normal".
  options.sync = sync == "full" ? SyncMode::Full : SyncMode::Normal;
  if (!admin.empty()) {
    auto parsed = skyduel::admin::ParseAdminAddress(admin);
    if (!parsed) {
      std::fprintf(stderr, "--admin takes HOST:PORT, got %s\n", admin.c_str());
      return 2;
    }
    // Assigned only when --admin was given; the "admin on" line further down tests this same
    // field.
    options.admin = parsed.value();
  }
  // Both limits must come from the same libsodium preset. The last branch is "interactive", the
  // default, as the switch accepts no fourth name.
  if (passwordCost == "moderate") {
    options.auth.hashOpsLimit = crypto_pwhash_OPSLIMIT_MODERATE;
    options.auth.hashMemLimit = crypto_pwhash_MEMLIMIT_MODERATE;
  } else if (passwordCost == "minimal") {
    options.auth.hashOpsLimit = crypto_pwhash_OPSLIMIT_MIN;
    options.auth.hashMemLimit = crypto_pwhash_MEMLIMIT_MIN;
  } else {
    options.auth.hashOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    options.auth.hashMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;
  }
  options.auth.throttle.baseDelay = std::chrono::milliseconds(throttleMs);
  if (!adminKeyFile.empty()) {
    // The length counts after the trailing whitespace is gone: 15 characters and a newline make 15
    // and are refused. An unreadable file gets the same message.
    if (!ReadKeyFile(adminKeyFile, options.auth.operatorKey) ||
        options.auth.operatorKey.size() < 16) {
      std::fprintf(stderr, "cannot use %s: an operator key file holds at least 16 characters\n",
                   adminKeyFile.c_str());
      return 2;
    }
  }
  for (const auto& t : trustIssuers) {
    // Splits at the first '=', so the file name may contain more of them: "dev=keys/a=b.pub" gives
    // the name "dev" and the file "keys/a=b.pub".
    auto eq = t.find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "--trust-issuer takes NAME=PUBLIC_KEY_FILE\n");
      return 2;
    }
    auto key = ReadPublicKeyFile(t.substr(eq + 1));
    if (!key) {
      std::fprintf(stderr, "%s\n", key.error().message.c_str());
      return 2;
    }
    options.auth.issuers.push_back({t.substr(0, eq), key.value()});
  }
  if (devIssuer) {
    std::string file =
        devIssuerKeyFile.empty() ? options.dataDir + "/dev_issuer.key" : devIssuerKeyFile;
    std::error_code ec;
    // The default key file lives in the data directory, which must exist before the key can be
    // created there. With an error code passed, a failure here does not throw, and the result is
    // left to the key loading that follows.
    std::filesystem::create_directories(options.dataDir, ec);
    auto key = LoadOrCreateSecretKeyFile(file);
    if (!key) {
      std::fprintf(stderr, "%s\n", key.error().message.c_str());
      return 2;
    }
    options.auth.devIssuerSecretKey = key.value();
  }

  if (!storeProducts.empty()) {
    auto products = LoadProductsFile(storeProducts);
    if (!products) {
      std::fprintf(stderr, "%s\n", products.error().message.c_str());
      return 2;
    }
    options.store.products = std::move(products).value();
  }
  // Without the switch no key is loaded here and the field keeps its default.
  if (!storeKeyFile.empty()) {
    auto key = LoadOrCreateSecretKeyFile(storeKeyFile);
    if (!key) {
      std::fprintf(stderr, "%s\n", key.error().message.c_str());
      return 2;
    }
    options.store.receiptSecretKey = key.value();
  }
  if (!achievements.empty()) {
    auto ids = LoadAchievementsFile(achievements);
    if (!ids) {
      std::fprintf(stderr, "%s\n", ids.error().message.c_str());
      return 2;
    }
    options.games.achievements = std::move(ids).value();
  }

  // Done before the server starts because --max-connections 0 takes its bound from the open-files
  // limit.
  RaiseOpenFileLimit();
  // Worker threads inherit the mask, so only sigwait below sees the signals.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // A blocked signal stays pending instead of ending the process, so a SIGTERM that arrives while
  // the server is still starting is picked up by sigwait afterwards.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // By default, writing to a connection the peer has closed would kill the whole process; with
  // SIGPIPE ignored the write fails with an error instead.
  signal(SIGPIPE, SIG_IGN);

  auto server = Server::Start(options);
  if (!server) {
    spdlog::error("cannot start: {} ({})", server.error().message, server.error().kind);
    return 1;
  }
  // Asks the server for its port instead of printing options.port, which is still 0 when a free
  // port was requested.
  std::printf("listening on %s:%u\n", server.value()->Host().c_str(),
              static_cast<unsigned>(server.value()->Port()));
  if (options.admin)
    std::printf("admin on %s:%u\n", options.admin->host.c_str(),
                static_cast<unsigned>(server.value()->AdminPort()));
  // Standard output is buffered when it goes to a pipe, and the main thread is about to block:
  // without the flush, a parent process waiting for this line would not see it.
  std::fflush(stdout);
  int received = 0;
  // SIGTERM and SIGINT are treated alike: either one leads to the drain.
  sigwait(&signals, &received);
  spdlog::info("signal {}: draining, then shutting down", received);
  server.value()->Drain(std::chrono::seconds(drainSeconds));
  return 0;
}

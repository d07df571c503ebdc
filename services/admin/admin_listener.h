#pragma once
// The operator's door of a server, apart from the players' port: plain
// HTTP on its own thread, answering
//   GET /metrics  the registry in the Prometheus text format
//   GET /ready    200 {"status":"ready"} while the server takes players,
//                 503 {"status":"<why not>"} otherwise (starting, draining)
//   GET /health   200 {"status":"ok"} while the process runs
// and 404 to anything else. It holds a few connections at once, each for a
// few seconds and one request; it reads no request body.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "services/admin/metrics.h"
#include "services/protocol/common/result.h"

namespace skyduel::admin {

struct AdminOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;  // 0 picks a free one
  std::size_t maxConnections = 16;
  // How long a connection may take to send its request.
  std::chrono::seconds requestTimeout{5};
};

// "ready" when the server takes players, else a short word saying why not.
using Readiness = std::function<std::string()>;

class AdminListener {
 public:
  // `registry` and `ready` must outlive the listener. Errors: "bind-failed".
  static Result<std::unique_ptr<AdminListener>> Start(const AdminOptions& options,
                                                      const Registry& registry, Readiness ready);
  ~AdminListener();  // stops
  AdminListener(const AdminListener&) = delete;
  AdminListener& operator=(const AdminListener&) = delete;

  const std::string& Host() const;
  std::uint16_t Port() const;
  void Stop();

 private:
  struct Impl;
  explicit AdminListener(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// "HOST:PORT" or "[V6]:PORT", as --admin takes it.
Result<AdminOptions> ParseAdminAddress(std::string_view text);

}  // namespace skyduel::admin

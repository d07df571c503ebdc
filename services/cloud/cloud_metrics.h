#pragma once
// What skyduel-cloud counts for its operator: requests by operation and
// outcome, how long each kind of request took, commits, what other nodes
// wrote, throttled sign-ins. The values sampled when asked for (connections,
// listeners, the WAL) are added by the server beside these.

#include <chrono>
#include <optional>

#include "services/admin/metrics.h"
#include "services/cloud/database.h"
#include "services/protocol/cloud/message.h"

namespace skyduel::cloud {

class CloudMetrics {
 public:
  explicit CloudMetrics(admin::Registry& registry);

  // `op` is missing for a request that could not be read; `error` is null
  // when it succeeded.
  void CountRequest(std::optional<Op> op, const Error* error,
                    std::chrono::steady_clock::duration took);
  enum class Throttled { Held, Refused };
  void CountThrottled(Throttled how);

  DatabaseMetrics ForDatabase();

 private:
  admin::Family<admin::Counter>& requests_;
  admin::Family<admin::Histogram>& seconds_;
  admin::Family<admin::Counter>& throttled_;
  admin::Histogram& commitSeconds_;
  admin::Histogram& commitWrites_;
  admin::Counter& commitFailures_;
  admin::Counter& othersChanges_;
  admin::Counter& reloads_;
};

}  // namespace skyduel::cloud

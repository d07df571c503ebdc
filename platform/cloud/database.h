#pragma once
// The game's client of the realtime tree. Paths are keys joined by "/"
// from the root ("users/UID/generalStatistics"). Every call returns a future
// completed on the main loop; listeners are called on the main loop, first
// with the current data and then with every change, in order.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/future.h"
#include "platform/cloud/connection.h"
#include "platform/cloud/snapshot.h"
#include "platform/cloud/value.h"
#include "services/protocol/common/result.h"

namespace platform::cloud {

// Children ordered by one child key; equalTo, or a startAt..endAt range.
struct QuerySpec {
  std::string orderBy;
  std::optional<Value> equalTo;
  std::optional<Value> startAt;
  std::optional<Value> endAt;
  std::size_t limit = 0;  // 0: the service's bound

  static QuerySpec EqualTo(std::string orderBy, Value value);
  // From `prefix` to `prefix` followed by U+F8FF: every text starting with it.
  static QuerySpec Prefix(std::string orderBy, const std::string& prefix);
};

// The service's access rules refused the operation (a write into another
// player's record, a player ID another player holds, ...).
bool IsDenied(const skyduel::Error& error);

struct ListenerId {
  std::uint64_t value = 0;
  explicit operator bool() const { return value != 0; }
};

class Database {
 public:
  // `connection` must outlive this object.
  explicit Database(Connection& connection);
  ~Database();

  engine::Future<skyduel::Result<Snapshot>> Get(const std::string& path);
  engine::Future<skyduel::Status> Set(const std::string& path, const Value& value);
  // Appends under a new generated key and completes with that key.
  engine::Future<skyduel::Result<std::string>> Push(const std::string& path, const Value& value);
  engine::Future<skyduel::Status> Remove(const std::string& path);
  // The result's children are in query order.
  engine::Future<skyduel::Result<Snapshot>> Query(const std::string& path, const QuerySpec& query);

  // Writes `value` only if the path still holds `expected` (its JSON text,
  // "null" for absent); otherwise fails with "conflict".
  engine::Future<skyduel::Status> CompareAndSet(const std::string& path,
                                                const std::string& expectedJson,
                                                const Value& value);
  // Read, compute, compare-and-set, again on conflict (at most
  // `maxAttempts` times). `update` returns the new value, or nothing to
  // give up ("aborted"). Completes with the value stored. A balance changed
  // this way never loses a concurrent change.
  using Update = std::function<std::optional<Value>(const Snapshot& current)>;
  engine::Future<skyduel::Result<Snapshot>> Transaction(const std::string& path, Update update,
                                                        int maxAttempts = 25);
  // The same over several paths changed together (a debit and what it
  // buys): `update` gets their values in the order of `paths` and returns
  // one new value for each; all are stored in one write, each only if it
  // still holds what was read, or none is. Paths must not lie inside one
  // another; at most 8. Completes with the values stored, in that order.
  using UpdateAll =
      std::function<std::optional<std::vector<Value>>(const std::vector<Snapshot>& current)>;
  engine::Future<skyduel::Result<std::vector<Snapshot>>> Transaction(std::vector<std::string> paths,
                                                                     UpdateAll update,
                                                                     int maxAttempts = 25);

  using Listener = std::function<void(const skyduel::Result<Snapshot>&)>;
  ListenerId ListenValue(const std::string& path, Listener listener);
  ListenerId ListenQuery(const std::string& path, const QuerySpec& query, Listener listener);
  // Called once per child present when listening starts, then once per
  // child added; the snapshot is the child.
  ListenerId ListenChildAdded(const std::string& path, Listener listener);
  void StopListening(ListenerId id);

 private:
  std::shared_ptr<detail::ConnectionCore> core_;
};

}  // namespace platform::cloud

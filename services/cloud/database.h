#pragma once
// The realtime tree: reads and queries from memory, writes applied in
// memory under one lock and made durable by a committer thread that groups
// many writes into one transaction. A write is acknowledged, and its
// listener events are delivered, only after its transaction committed.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "services/cloud/push_id.h"
#include "services/cloud/rules.h"
#include "services/cloud/storage.h"

namespace skyduel::cloud {

// Receives encoded listener events. Must be thread-safe and keep the order
// of calls; the database calls it while holding its lock, so it only queues.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void Deliver(std::string message) = 0;
};

struct WriteRequest {
  WriteOp op = WriteOp::Set;
  Path path;
  Json value;     // null removes
  Json expected;  // CompareAndSet only
};

struct ListenRequest {
  Path path;
  ListenKind kind = ListenKind::Value;
  std::optional<Query> query;
  std::uint64_t clientListener = 0;  // the number events carry back to the client
};

class Database {
 public:
  // `result` is null for Set/Remove/CompareAndSet and {"key": K} for Push;
  // on "conflict", `current` holds the value found at the path.
  using Done = std::function<void(Result<Json> result, Json current)>;

  explicit Database(Storage& storage, std::size_t maxBatch = 1024);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Loads the tree and starts the committer.
  Status Open();
  // Refuses further writes and returns once every accepted one committed.
  void Stop();

  // {"value": V} as `who` may see it.
  Result<Json> Get(const Identity& who, const Path& path) const;
  // {"children": [[key, value], ...]} in query order.
  Result<Json> RunQuery(const Identity& who, const Path& path, const Query& query) const;

  // `done` runs on the committer thread (or at once when the write is
  // refused).
  void Write(const Identity& who, WriteRequest request, Done done);
  // Every write or none, committed in one transaction: the rules and each
  // compare-and-set's expectation are checked for all before any applies.
  // Paths must not overlap; Push is not taken. On "conflict", `current`
  // holds the value found at the first path that did not match.
  void WriteAll(const Identity& who, std::vector<WriteRequest> requests, Done done);

  // Registers a listener and delivers its first events (the current value,
  // or one childAdded per present child) before returning.
  Result<std::uint64_t> Listen(const Identity& who, ListenRequest request,
                               std::weak_ptr<EventSink> sink);
  void Unlisten(std::uint64_t id);

  std::size_t ListenerCount() const;

 private:
  struct Listener;
  struct Pending;
  using Event = std::pair<std::weak_ptr<EventSink>, std::string>;

  // Under `lock`: admits every write or refuses them all, then applies them
  // as one pending commit.
  void AdmitAndApply(const Identity& who, std::vector<WriteRequest>& requests, Json result,
                     Done done, std::unique_lock<std::shared_mutex>& lock);
  // Under the lock: the rules, then a compare-and-set's expectation (on a
  // conflict `current` gets what is stored).
  Status Admit(const Identity& who, const Path& path, WriteOp op, const Json& value, Json expected,
               Json& current) const;
  // Applies one checked write to the tree and gathers its listener events.
  void Apply(const Path& path, const Json& value, Pending& pending);
  void Enqueue(Pending pending);
  void CommitLoop();
  std::vector<std::shared_ptr<Listener>> Affected(const Path& path) const;
  // Appends the event of a value listener when what it sees has changed.
  void ValueEvent(Listener& l, std::uint64_t seq, bool initial, std::vector<Event>& out);
  Json Visible(const Listener& l) const;
  void RecoverAfterFailure();

  Storage& storage_;
  const std::size_t maxBatch_;

  mutable std::shared_mutex mutex_;  // guards everything below but the queue
  Json tree_ = Json::object();
  std::uint64_t revision_ = 0;
  PushIdGenerator pushIds_;
  bool stopped_ = false;
  std::uint64_t nextListener_ = 1;
  std::map<std::string, std::vector<std::shared_ptr<Listener>>> byPath_;
  std::unordered_map<std::uint64_t, std::shared_ptr<Listener>> byId_;

  std::mutex queueMutex_;
  std::condition_variable queueReady_;
  std::deque<Pending> queue_;
  bool stopping_ = false;
  std::thread committer_;
};

}  // namespace skyduel::cloud

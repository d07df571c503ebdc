#pragma once
// The realtime tree: reads and queries from memory, writes applied in
// memory under one lock and made durable by a committer thread that groups
// many writes into one transaction. Nothing leaves the database before it is
// durable: a write is acknowledged, its listener events delivered, and a
// read or a listener's first event that saw it answered, only after its
// transaction committed. A transaction that fails is undone in memory.

#include <atomic>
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
  using ReadDone = std::function<void(Result<Json> result)>;

  explicit Database(Storage& storage, std::size_t maxBatch = 1024);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Loads the tree and starts the committer.
  Status Open();
  // Refuses further writes and returns once every accepted one committed.
  void Stop();

  // The callbacks below run at once, or on the delivery thread once the
  // writes they saw are durable.

  // {"value": V} as `who` may see it.
  void Get(const Identity& who, const Path& path, ReadDone done);
  // {"value": V} as `who` may see it in memory now, writes not yet durable
  // included: for the service's own read-modify-write steps, which answer
  // their clients only through WhenDurable.
  Result<Json> Peek(const Identity& who, const Path& path) const;
  // Runs `finish` once every write accepted so far is durable (or failed).
  void WhenDurable(std::function<void(const Status&)> finish);
  // {"children": [[key, value], ...]} in query order.
  void RunQuery(const Identity& who, const Path& path, const Query& query, ReadDone done);
  void Write(const Identity& who, WriteRequest request, Done done);
  // Every write or none, committed in one transaction: the rules, the
  // bounds and each compare-and-set's expectation are checked for all before
  // any applies. Paths must not overlap; Push is not taken. On "conflict",
  // `current` holds the value found at the first path that did not match.
  void WriteAll(const Identity& who, std::vector<WriteRequest> requests, Done done);

  // Registers a listener; its first events (the current value, or one
  // childAdded per present child) come before any later change.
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
  // Applies one admitted write to the tree and gathers its listener events.
  void Apply(const Path& path, Json value, Pending& pending);
  void CommitLoop();
  std::vector<std::shared_ptr<Listener>> Affected(const Path& path) const;
  // Appends the event of a value listener when what it sees has changed.
  void ValueEvent(Listener& l, std::uint64_t seq, bool initial, std::vector<Event>& out);
  Json Visible(const Listener& l) const;
  Json VisibleChildren(const Identity& who, const Path& path, const Query& query) const;
  Status CheckBounds(const Identity& who, const Path& path, const Json& value) const;
  // Caller holds the lock (shared or not). Whether writes wait for their commit.
  bool WritesPending() const;
  // Queues `finish` behind the writes it may have seen, or, when none wait,
  // releases `lock` and runs it at once.
  template <class Lock>
  void AfterDurable(Lock& lock, std::function<void(const Status&)> finish);
  void Enqueue(Pending pending);
  // What the committer hands on: entries in commit order, whether each
  // stands (empty: all do), and events that follow them.
  struct Settled {
    std::vector<Pending> entries;
    std::vector<bool> good;
    std::vector<Event> after;
  };
  void HandOn(Settled settled);
  void DeliverLoop();
  // `refused` holds the batch's writes, moved out of it for the commit.
  Settled UndoAfterFailure(std::vector<Pending>& batch, std::vector<TreeWrite>& refused);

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

  // The revision up to which every write is durable (or undone).
  std::atomic<std::uint64_t> settled_{0};

  std::mutex queueMutex_;
  std::condition_variable queueReady_;
  std::deque<Pending> queue_;
  bool stopping_ = false;
  std::thread committer_;

  std::mutex deliverMutex_;
  std::condition_variable deliverReady_;
  std::deque<Settled> deliveries_;
  bool deliverStopping_ = false;
  std::thread deliverer_;
};

}  // namespace skyduel::cloud

#pragma once
// The realtime tree: a cache in memory of what the storage holds, read
// from memory and changed by one committer thread that puts many requests
// into one transaction. The committer takes requests in the order they
// arrive: it first applies what other nodes committed since its last turn
// (when the storage is shared), then checks and applies each write (rules,
// bounds, compare-and-set against exactly what is stored) and answers each
// read or new listener from the tree as it stands at that point, then
// commits. Nothing leaves the database before it is durable: a write is
// acknowledged, its listener events delivered, and a read or a listener's
// first event that saw it answered, only after its transaction committed.
// A transaction that fails is undone in memory.
//
// Each write has a revision, the event number its listener events carry;
// revisions come from the storage, so that every node numbers a change the
// same and a client may resume on any node.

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
#include <variant>
#include <vector>

#include "services/admin/metrics.h"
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

// What the database tells its operator; any of them may be left out.
struct DatabaseMetrics {
  admin::Histogram* commitSeconds = nullptr;
  admin::Histogram* commitWrites = nullptr;
  admin::Counter* commitFailures = nullptr;
  admin::Counter* othersChanges = nullptr;  // applied from other nodes
  admin::Counter* reloads = nullptr;        // the whole tree read again
};

class Database {
 public:
  // `result` is null for Set/Remove/CompareAndSet and {"key": K} for Push;
  // on "conflict", `current` holds the value found at the path.
  using Done = std::function<void(Result<Json> result, Json current)>;
  using ReadDone = std::function<void(Result<Json> result)>;
  using ListenDone = std::function<void(Result<std::uint64_t> id)>;

  explicit Database(Storage& storage, std::size_t maxBatch = 1024, DatabaseMetrics metrics = {});
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Loads the tree and starts the committer.
  Status Open();
  // Refuses further requests and returns once every accepted one is settled.
  void Stop();
  // A node committed up to `revision` (0: unknown): catch up soon, unless
  // the tree holds it already. (A shared storage is also read every second
  // without being told.)
  void OthersCommitted(std::uint64_t revision = 0);

  // The callbacks below run at once, or on the delivery thread once the
  // writes they saw are durable.

  // {"value": V} as `who` may see it.
  void Get(const Identity& who, const Path& path, ReadDone done);
  // {"value": V} as `who` may see it in memory now, writes not yet durable
  // included: for the service's own read-modify-write steps, which start
  // from WhenDurable and answer their clients only through it.
  Result<Json> Peek(const Identity& who, const Path& path) const;
  // Runs `finish` once every request accepted so far is settled and, on a
  // shared storage, the tree holds what other nodes committed before now.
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
  // childAdded per present child) come before any later change, and
  // before `done` hears its id.
  void Listen(const Identity& who, ListenRequest request, std::weak_ptr<EventSink> sink,
              ListenDone done);
  void Unlisten(std::uint64_t id);

  std::size_t ListenerCount() const;
  // The revision of the last change the tree holds.
  std::uint64_t Revision() const { return published_.load(); }
  // False while the storage refuses commits or cannot be reached.
  bool StorageHealthy() const { return healthy_.load(); }

 private:
  struct Listener;
  using Event = std::pair<std::weak_ptr<EventSink>, std::string>;
  struct WriteEntry {
    Identity who;
    std::vector<WriteRequest> requests;
    Json result;
    Done done;
  };
  struct ReadEntry {
    Identity who;
    Path path;
    std::optional<Query> query;
    ReadDone done;
  };
  struct ListenEntry {
    std::shared_ptr<Listener> listener;
    ListenDone done;
  };
  struct Barrier {
    std::function<void(const Status&)> finish;
  };
  using Entry = std::variant<WriteEntry, ReadEntry, ListenEntry, Barrier>;

  // What a request leaves once its batch is settled: events, then `finish`.
  struct Outcome {
    std::vector<Event> events;
    std::function<void(const Status&)> finish;
    bool falls = false;                  // it saw the batch's writes: it fails if they do
    std::shared_ptr<Listener> listener;  // registered in the batch
  };
  struct Settled {
    std::vector<Outcome> outcomes;
    Status status = Ok{};
  };
  // What a batch replaced, to put it back if the commit fails.
  struct Undo {
    std::vector<std::pair<Path, Json>> tree;
    std::vector<std::pair<std::shared_ptr<Listener>, std::string>> sent;
  };

  void Enqueue(Entry entry);
  void CommitLoop();
  void RunBatch(std::vector<Entry>& batch);
  // Fails every entry of a batch the storage did not take (`queued`: they
  // were counted as outstanding).
  void Refuse(std::vector<Entry>& batch, const Error& why, bool queued);
  // Under the write lock, from here on.
  void TakeIn(ChangeLog& log, std::vector<Event>& events);
  Outcome Process(WriteEntry& e, std::vector<TreeWrite>& stored, Undo& undo);
  Outcome Process(ReadEntry& e);
  Outcome Process(ListenEntry& e);
  void UndoBatch(Undo& undo, std::uint64_t revision, Settled& settled);
  // Applies one change to the tree and gathers its listener events.
  void Apply(const Path& path, Json value, std::uint64_t revision, std::vector<Event>& events,
             Undo* undo, std::vector<TreeWrite>* stored);
  std::vector<std::shared_ptr<Listener>> Affected(const Path& path) const;
  // Appends the event of a value listener when what it sees has changed;
  // `replaced` then receives what it had seen before.
  void ValueEvent(Listener& l, std::uint64_t revision, bool initial, std::vector<Event>& out,
                  std::string* replaced = nullptr);
  void FirstEvents(Listener& l, std::vector<Event>& out);
  Json Visible(const Listener& l) const;
  Json VisibleChildren(const Identity& who, const Path& path, const Query& query) const;
  Result<Json> Read(const Identity& who, const Path& path, const std::optional<Query>& query) const;
  Status Register(const std::shared_ptr<Listener>& l, std::vector<Event>& events);
  Status CheckBounds(const Identity& who, const Path& path, const Json& value) const;
  // Whether a request may be answered from memory at once (under the lock):
  // nothing waits before it, and no other node needs to be heard first.
  bool Quiet() const { return !shared_ && outstanding_.load() == 0; }

  void HandOn(Settled settled);
  void DeliverLoop();

  Storage& storage_;
  const std::size_t maxBatch_;
  const DatabaseMetrics metrics_;
  bool shared_ = false;

  mutable std::shared_mutex mutex_;  // guards everything below but the queues
  Json tree_ = Json::object();
  std::uint64_t revision_ = 0;  // changed by the committer only
  std::map<std::string, std::vector<std::shared_ptr<Listener>>> byPath_;
  std::unordered_map<std::uint64_t, std::shared_ptr<Listener>> byId_;

  std::mutex pushMutex_;
  PushIdGenerator pushIds_;
  std::atomic<std::uint64_t> nextListener_{1};
  std::atomic<std::uint64_t> published_{0};
  std::atomic<bool> healthy_{true};
  // Requests queued or in a batch not yet settled.
  std::atomic<std::size_t> outstanding_{0};

  std::mutex queueMutex_;
  std::condition_variable queueReady_;
  std::deque<Entry> queue_;
  bool othersCommitted_ = false;
  bool stopping_ = false;
  std::thread committer_;

  std::mutex deliverMutex_;
  std::condition_variable deliverReady_;
  std::deque<Settled> deliveries_;
  bool deliverStopping_ = false;
  std::thread deliverer_;
};

}  // namespace skyduel::cloud

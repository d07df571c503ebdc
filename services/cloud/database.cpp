#include "services/cloud/database.h"

#include <chrono>
#include <set>

#include <spdlog/spdlog.h>

#include "services/cloud/query.h"
#include "services/cloud/tree.h"
#include "services/protocol/cloud/error_kinds.h"
#include "services/protocol/cloud/limits.h"

namespace skyduel::cloud {

struct Database::Listener {
  std::uint64_t id = 0;
  Identity who;
  Path path;
  std::string pathText;
  ListenKind kind = ListenKind::Value;
  std::optional<Query> query;
  std::uint64_t clientListener = 0;
  std::weak_ptr<EventSink> sink;
  std::string lastSent;  // value listeners: the data of the last event
};

// One entry of the commit queue: a write, or only events and a callback
// (a read or a first listener event) that wait for the writes before them.
struct Database::Pending {
  std::vector<TreeWrite> writes;  // committed together
  std::vector<Json> previous;     // what each write replaced, to undo it
  std::uint64_t seq;              // the last write's revision, or the last one a reader saw
  std::vector<Event> events;
  std::function<void(const Status&)> finish;
};

namespace {

std::int64_t NowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

Path Child(const Path& path, const std::string& key) {
  Path p = path;
  p.push_back(key);
  return p;
}

std::vector<std::string> ChildKeys(const Json* node) {
  std::vector<std::string> keys;
  if (node && node->is_object())
    for (auto it = node->begin(); it != node->end(); ++it) keys.push_back(it.key());
  return keys;
}

Error TooLarge(std::string what) {
  return MakeError(kind::kTooLarge, std::move(what));
}

Error StorageUnavailable() {
  return MakeError(kind::kUnavailable, "storage unavailable; try again");
}

}  // namespace

Database::Database(Storage& storage, std::size_t maxBatch)
    : storage_(storage), maxBatch_(maxBatch) {}

Database::~Database() {
  Stop();
}

void Database::Stop() {
  {
    std::unique_lock lock(mutex_);
    stopped_ = true;
  }
  {
    std::lock_guard lock(queueMutex_);
    stopping_ = true;
  }
  queueReady_.notify_all();
  if (committer_.joinable()) committer_.join();
  {
    std::lock_guard lock(deliverMutex_);
    deliverStopping_ = true;
  }
  deliverReady_.notify_all();
  if (deliverer_.joinable()) deliverer_.join();
}

Status Database::Open() {
  auto tree = storage_.LoadTree();
  if (!tree) return tree.error();
  {
    std::unique_lock lock(mutex_);
    tree_ = std::move(tree).value();
    // Event numbers keep growing across restarts: they start from the clock.
    revision_ = static_cast<std::uint64_t>(NowMillis()) * 1000;
    settled_ = revision_;
  }
  committer_ = std::thread([this] { CommitLoop(); });
  deliverer_ = std::thread([this] { DeliverLoop(); });
  return Ok{};
}

void Database::Enqueue(Pending pending) {
  {
    std::lock_guard q(queueMutex_);
    queue_.push_back(std::move(pending));
  }
  queueReady_.notify_one();
}

bool Database::WritesPending() const {
  return settled_.load() != revision_;
}

template <class Lock>
void Database::AfterDurable(Lock& lock, std::function<void(const Status&)> finish) {
  if (WritesPending()) {
    Enqueue(Pending{{}, {}, revision_, {}, std::move(finish)});
    return;
  }
  // Outside the lock: the callback may well ask the database again.
  lock.unlock();
  finish(Ok{});
}

void Database::Get(const Identity& who, const Path& path, ReadDone done) {
  std::shared_lock lock(mutex_);
  auto visible = FilterRead(who, path, ValueAt(tree_, path), tree_);
  if (!visible) {
    lock.unlock();
    done(visible.error());
    return;
  }
  AfterDurable(lock, [done = std::move(done),
                      v = Json{{"value", std::move(visible).value()}}](const Status& s) mutable {
    done(s ? Result<Json>(std::move(v)) : Result<Json>(s.error()));
  });
}

Result<Json> Database::Peek(const Identity& who, const Path& path) const {
  std::shared_lock lock(mutex_);
  auto visible = FilterRead(who, path, ValueAt(tree_, path), tree_);
  if (!visible) return visible.error();
  return Json{{"value", std::move(visible).value()}};
}

void Database::WhenDurable(std::function<void(const Status&)> finish) {
  std::shared_lock lock(mutex_);
  AfterDurable(lock, std::move(finish));
}

Json Database::VisibleChildren(const Identity& who, const Path& path, const Query& query) const {
  // Filtered before the limit: a limit counted over hidden children would
  // tell whether a hidden child matches.
  const std::size_t limit = query.limit ? query.limit : kMaxQueryResults;
  Json children = Json::array();
  for (const auto& [key, child] : cloud::RunQuery(Find(tree_, path), query)) {
    if (children.size() >= limit) break;
    auto visible = FilterRead(who, Child(path, key), *child, tree_);
    if (visible && !visible->is_null())
      children.push_back(Json::array({key, std::move(visible).value()}));
  }
  return Json{{"children", std::move(children)}};
}

void Database::RunQuery(const Identity& who, const Path& path, const Query& query, ReadDone done) {
  if (auto s = CheckQuery(who, path, query.orderBy); !s) {
    done(s.error());
    return;
  }
  std::shared_lock lock(mutex_);
  AfterDurable(lock, [done = std::move(done),
                      v = VisibleChildren(who, path, query)](const Status& s) mutable {
    done(s ? Result<Json>(std::move(v)) : Result<Json>(s.error()));
  });
}

Json Database::Visible(const Listener& l) const {
  if (l.query) return VisibleChildren(l.who, l.path, *l.query);
  auto v = FilterRead(l.who, l.path, ValueAt(tree_, l.path), tree_);
  return Json{{"value", v ? std::move(v).value() : Json()}};
}

void Database::ValueEvent(Listener& l, std::uint64_t seq, bool initial, std::vector<Event>& out) {
  Json data = Visible(l);
  std::string text = data.dump();
  if (!initial && text == l.lastSent) return;
  l.lastSent = std::move(text);
  out.emplace_back(l.sink, EncodeEvent(l.clientListener, seq, ListenKind::Value, initial, data));
}

std::vector<std::shared_ptr<Database::Listener>> Database::Affected(const Path& path) const {
  std::vector<std::shared_ptr<Listener>> out;
  std::string prefix;
  auto take = [&](const std::string& key) {
    if (auto it = byPath_.find(key); it != byPath_.end())
      out.insert(out.end(), it->second.begin(), it->second.end());
  };
  take(prefix);
  for (const auto& key : path) {
    if (!prefix.empty()) prefix += '/';
    prefix += key;
    take(prefix);
  }
  // Listeners below the written path; keys never hold "/", so "p/".."p0"
  // bounds exactly the descendants of p (and the root's are all others).
  auto from = path.empty() ? byPath_.upper_bound("") : byPath_.lower_bound(prefix + "/");
  auto to = path.empty() ? byPath_.end() : byPath_.lower_bound(prefix + "0");
  for (auto it = from; it != to; ++it) out.insert(out.end(), it->second.begin(), it->second.end());
  // A change nobody may see of a listener's data is no event of it: a
  // private field of another player's record, or a child its query skips.
  std::erase_if(out,
                [&](const std::shared_ptr<Listener>& l) { return !MaySeeChange(l->who, path); });
  return out;
}

Status Database::CheckBounds(const Identity& who, const Path& path, const Json& value) const {
  if (who.isOperator) return Ok{};
  if (TextSize(value) > kMaxValueBytes) return TooLarge("value larger than the limit");
  if (path.size() >= 2 && path[0] == "users") {
    const Json* record = Find(tree_, Path{path[0], path[1]});
    std::size_t size = (record ? TextSize(*record) : 0) + TextSize(value);
    if (const Json* old = path.size() > 2 ? Find(tree_, path) : record)
      size -= std::min(size, TextSize(*old));
    if (size > kMaxRecordBytes) return TooLarge("the record would grow past its limit");
  }
  if (path.size() == 2 && path[0] != "users" && !value.is_null()) {
    const Json* queue = Find(tree_, Path{path[0]});
    if (queue && queue->size() >= kMaxQueueMessages)
      return MakeError(kind::kQueueFull, "too many messages waiting");
    const Json sender = Member(value, "senderID");
    std::size_t mine = 0;
    if (queue)
      for (const auto& [key, message] : queue->items())
        mine += Member(message, "senderID") == sender;
    if (mine >= kMaxMessagesPerSender)
      return MakeError(kind::kQueueFull, "too many of one's messages waiting");
  }
  return Ok{};
}

namespace {

// Values are stored normalized, and setting nothing removes.
void Prepare(WriteRequest& r) {
  r.value = Normalized(std::move(r.value));
  if (r.value.is_null() && r.op == WriteOp::Set) r.op = WriteOp::Remove;
}

}  // namespace

void Database::Write(const Identity& who, WriteRequest request, Done done) {
  Prepare(request);
  if (request.op == WriteOp::Push && request.value.is_null()) {
    done(MakeError(kind::kBadRequest, "nothing to append"), Json());
    return;
  }
  std::unique_lock lock(mutex_);
  Json result;
  if (request.op == WriteOp::Push) {
    if (static_cast<int>(request.path.size()) >= kMaxPathDepth) {
      lock.unlock();
      done(MakeError(kind::kTooDeep, "path too deep"), Json());
      return;
    }
    std::string key = pushIds_.Next(NowMillis());
    request.path.push_back(key);
    result = Json{{"key", key}};
  }
  std::vector<WriteRequest> one;
  one.push_back(std::move(request));
  AdmitAndApply(who, one, std::move(result), std::move(done), lock);
}

void Database::WriteAll(const Identity& who, std::vector<WriteRequest> requests, Done done) {
  if (requests.empty()) {
    done(MakeError(kind::kBadRequest, "nothing to write"), Json());
    return;
  }
  for (size_t i = 0; i < requests.size(); ++i) {
    Prepare(requests[i]);
    if (requests[i].op == WriteOp::Push) {
      done(MakeError(kind::kBadRequest, "appends are written alone"), Json());
      return;
    }
    for (size_t j = 0; j < i; ++j)
      if (IsPrefix(requests[i].path, requests[j].path) ||
          IsPrefix(requests[j].path, requests[i].path)) {
        done(MakeError(kind::kBadRequest, "the paths of one write overlap"), Json());
        return;
      }
  }
  std::unique_lock lock(mutex_);
  AdmitAndApply(who, requests, Json(), std::move(done), lock);
}

void Database::AdmitAndApply(const Identity& who, std::vector<WriteRequest>& requests, Json result,
                             Done done, std::unique_lock<std::shared_mutex>& lock) {
  auto refuse = [&](Error e) {
    lock.unlock();
    done(std::move(e), Json());
  };
  if (stopped_) return refuse(MakeError(kind::kUnavailable, "the service is shutting down"));
  for (auto& r : requests) {
    if (auto s = CheckWrite(who, r.path, r.op, r.value, tree_); !s) return refuse(s.error());
    if (auto s = CheckBounds(who, r.path, r.value); !s) return refuse(s.error());
    if (r.op != WriteOp::CompareAndSet) continue;
    Json current = ValueAt(tree_, r.path);
    if (Normalized(std::move(r.expected)) != current) {
      // The value found may itself wait for its commit.
      AfterDurable(lock, [done = std::move(done), current = std::move(current)](const Status& s) {
        done(s ? Error(MakeError(kind::kConflict, "the value changed")) : s.error(), current);
      });
      return;
    }
  }
  Pending pending{
      {}, {}, 0, {}, [done = std::move(done), result = std::move(result)](const Status& s) {
        done(s ? Result<Json>(result) : Result<Json>(s.error()), Json());
      }};
  for (auto& r : requests) Apply(r.path, std::move(r.value), pending);
  Enqueue(std::move(pending));
}

void Database::Apply(const Path& path, Json value, Pending& pending) {
  // Child-added listeners compare what existed before with what exists
  // after; query listeners below their node look at the written child only
  // when it matched before or matches after.
  auto affected = Affected(path);
  std::vector<std::vector<std::string>> before(affected.size());
  std::vector<bool> matchedBefore(affected.size(), false);
  for (size_t i = 0; i < affected.size(); ++i) {
    const Listener& l = *affected[i];
    const bool below = path.size() > l.path.size();
    if (l.query && below)
      matchedBefore[i] = Matches(*l.query, Find(tree_, Child(l.path, path[l.path.size()])));
    if (l.kind != ListenKind::ChildAdded) continue;
    if (below) {
      const std::string& key = path[l.path.size()];
      if (Find(tree_, Child(l.path, key))) before[i].push_back(key);
    } else {
      before[i] = ChildKeys(Find(tree_, l.path));
    }
  }

  Json previous = ValueAt(tree_, path);
  // What the storage needs to delete follows from what is replaced.
  TreeWrite stored{path, value,
                   previous.is_null()     ? TreeWrite::Before::Absent
                   : previous.is_object() ? TreeWrite::Before::Object
                                          : TreeWrite::Before::Scalar,
                   ScalarAbove(tree_, path)};
  Replace(tree_, path, value);
  const std::uint64_t seq = ++revision_;

  pending.writes.push_back(std::move(stored));
  pending.previous.push_back(std::move(previous));
  pending.seq = seq;
  for (size_t i = 0; i < affected.size(); ++i) {
    Listener& l = *affected[i];
    if (l.kind == ListenKind::Value) {
      if (l.query && path.size() > l.path.size() && !matchedBefore[i] &&
          !Matches(*l.query, Find(tree_, Child(l.path, path[l.path.size()]))))
        continue;
      ValueEvent(l, seq, false, pending.events);
      continue;
    }
    std::set<std::string> had(before[i].begin(), before[i].end());
    const Json* node = Find(tree_, l.path);
    std::vector<std::string> candidates = path.size() > l.path.size()
                                              ? std::vector<std::string>{path[l.path.size()]}
                                              : ChildKeys(node);
    for (const auto& key : candidates) {
      if (had.count(key)) continue;
      Path childPath = Child(l.path, key);
      const Json* child = Find(tree_, childPath);
      if (!child) continue;
      auto visible = FilterRead(l.who, childPath, *child, tree_);
      if (!visible || visible->is_null()) continue;
      pending.events.emplace_back(
          l.sink, EncodeEvent(l.clientListener, seq, ListenKind::ChildAdded, false,
                              Json{{"key", key}, {"value", std::move(visible).value()}}));
    }
  }
}

void Database::CommitLoop() {
  std::vector<Pending> batch;
  std::vector<TreeWrite> writes;
  while (true) {
    {
      std::unique_lock q(queueMutex_);
      queueReady_.wait(q, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping with nothing left
      while (!queue_.empty() && batch.size() < maxBatch_) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
    writes.clear();
    for (auto& p : batch)
      for (auto& w : p.writes) writes.push_back(std::move(w));
    Status committed = writes.empty() ? Status(Ok{}) : storage_.CommitTree(writes);
    if (!committed) {
      spdlog::error("storage refused {} writes: {} ({}); they and every write behind them fail",
                    writes.size(), committed.error().message, committed.error().kind);
      HandOn(UndoAfterFailure(batch, writes));
    } else {
      settled_ = batch.back().seq;
      HandOn(Settled{std::move(batch), {}, {}});
    }
    batch.clear();
  }
}

void Database::HandOn(Settled settled) {
  {
    std::lock_guard d(deliverMutex_);
    deliveries_.push_back(std::move(settled));
  }
  deliverReady_.notify_one();
}

// Acknowledgements and events leave in commit order from a thread of their
// own, so that the next commit need not wait for them.
void Database::DeliverLoop() {
  while (true) {
    Settled settled;
    {
      std::unique_lock d(deliverMutex_);
      deliverReady_.wait(d, [&] { return deliverStopping_ || !deliveries_.empty(); });
      if (deliveries_.empty()) return;
      settled = std::move(deliveries_.front());
      deliveries_.pop_front();
    }
    for (size_t i = 0; i < settled.entries.size(); ++i) {
      Pending& p = settled.entries[i];
      const bool good = settled.good.empty() || settled.good[i];
      if (good)
        for (auto& [sink, text] : p.events)
          if (auto s = sink.lock()) s->Deliver(std::move(text));
      p.finish(good ? Status(Ok{}) : Status(StorageUnavailable()));
    }
    for (auto& [sink, text] : settled.after)
      if (auto s = sink.lock()) s->Deliver(std::move(text));
  }
}

Database::Settled Database::UndoAfterFailure(std::vector<Pending>& batch,
                                             std::vector<TreeWrite>& refused) {
  // Every write queued behind the refused ones was computed on top of
  // them, and every read queued there may have seen them: all of it fails,
  // and memory goes back to what the disk holds, newest write first.
  std::unique_lock lock(mutex_);
  std::deque<Pending> later;
  {
    std::lock_guard q(queueMutex_);
    later.swap(queue_);
  }
  std::uint64_t firstWrite = revision_ + 1;
  for (const auto& p : batch)
    if (!p.writes.empty()) firstWrite = std::min(firstWrite, p.seq + 1 - p.writes.size());
  for (auto it = later.rbegin(); it != later.rend(); ++it)
    for (size_t k = it->writes.size(); k-- > 0;)
      Replace(tree_, it->writes[k].path, std::move(it->previous[k]));
  auto path = refused.rbegin();  // the batch's writes, moved out for the commit
  for (auto it = batch.rbegin(); it != batch.rend(); ++it)
    for (size_t k = it->previous.size(); k-- > 0;)
      Replace(tree_, (path++)->path, std::move(it->previous[k]));
  const std::uint64_t seq = ++revision_;
  settled_ = seq;
  Settled settled;
  for (auto& [id, l] : byId_)
    if (l->kind == ListenKind::Value) ValueEvent(*l, seq, true, settled.after);
  // What waited only for writes committed earlier is still good.
  for (auto& p : batch) {
    settled.good.push_back(p.writes.empty() && p.seq < firstWrite);
    settled.entries.push_back(std::move(p));
  }
  for (auto& p : later) {
    settled.good.push_back(false);
    settled.entries.push_back(std::move(p));
  }
  return settled;
}

Result<std::uint64_t> Database::Listen(const Identity& who, ListenRequest request,
                                       std::weak_ptr<EventSink> sink) {
  if (auto s = CheckListen(who, request.path); !s) return s.error();
  if (request.query)
    if (auto s = CheckQuery(who, request.path, request.query->orderBy); !s) return s.error();
  std::unique_lock lock(mutex_);
  if (!request.query)
    if (auto probe = FilterRead(who, request.path, ValueAt(tree_, request.path), tree_); !probe)
      return probe.error();
  auto l = std::make_shared<Listener>();
  l->id = nextListener_++;
  l->who = who;
  l->path = std::move(request.path);
  l->pathText = JoinPath(l->path);
  l->kind = request.kind;
  l->query = std::move(request.query);
  l->clientListener = request.clientListener;
  l->sink = sink;
  byPath_[l->pathText].push_back(l);
  byId_[l->id] = l;

  std::vector<Event> events;
  const std::uint64_t seq = revision_;
  if (l->kind == ListenKind::Value) {
    ValueEvent(*l, seq, true, events);
  } else {
    const Json* node = Find(tree_, l->path);
    for (const auto& key : ChildKeys(node)) {
      Path childPath = Child(l->path, key);
      auto visible = FilterRead(who, childPath, node->at(key), tree_);
      if (!visible || visible->is_null()) continue;
      events.emplace_back(sink,
                          EncodeEvent(l->clientListener, seq, ListenKind::ChildAdded, true,
                                      Json{{"key", key}, {"value", std::move(visible).value()}}));
    }
  }
  // Handed over under the lock, so that no later change can overtake them;
  // behind the writes they saw when those wait for their commit (should
  // those fail, the failure sends fresh ones).
  if (WritesPending()) {
    Enqueue(Pending{{}, {}, revision_, std::move(events), [](const Status&) {}});
  } else {
    for (auto& [unused, text] : events)
      if (auto s = sink.lock()) s->Deliver(std::move(text));
  }
  return l->id;
}

void Database::Unlisten(std::uint64_t id) {
  std::unique_lock lock(mutex_);
  auto it = byId_.find(id);
  if (it == byId_.end()) return;
  auto& list = byPath_[it->second->pathText];
  std::erase(list, it->second);
  if (list.empty()) byPath_.erase(it->second->pathText);
  byId_.erase(it);
}

std::size_t Database::ListenerCount() const {
  std::shared_lock lock(mutex_);
  return byId_.size();
}

}  // namespace skyduel::cloud

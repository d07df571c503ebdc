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

struct Database::Pending {
  std::vector<TreeWrite> writes;  // committed together
  std::vector<Event> events;
  Done done;
  Json result;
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
}

Status Database::Open() {
  auto tree = storage_.LoadTree();
  if (!tree) return tree.error();
  {
    std::unique_lock lock(mutex_);
    tree_ = std::move(tree).value();
    // Event numbers keep growing across restarts: they start from the clock.
    revision_ = static_cast<std::uint64_t>(NowMillis()) * 1000;
  }
  committer_ = std::thread([this] { CommitLoop(); });
  return Ok{};
}

Result<Json> Database::Get(const Identity& who, const Path& path) const {
  std::shared_lock lock(mutex_);
  auto visible = FilterRead(who, path, ValueAt(tree_, path), tree_);
  if (!visible) return visible.error();
  return Json{{"value", std::move(visible).value()}};
}

Result<Json> Database::RunQuery(const Identity& who, const Path& path, const Query& query) const {
  if (auto s = CheckOrderBy(who, path, query.orderBy); !s) return s.error();
  std::shared_lock lock(mutex_);
  // Readability of the node itself decides denial; children are filtered.
  if (auto probe = FilterRead(who, path, Json(), tree_); !probe) return probe.error();
  Json children = Json::array();
  for (const auto& [key, child] : cloud::RunQuery(Find(tree_, path), query)) {
    auto visible = FilterRead(who, Child(path, key), *child, tree_);
    if (visible && !visible->is_null())
      children.push_back(Json::array({key, std::move(visible).value()}));
  }
  return Json{{"children", std::move(children)}};
}

Json Database::Visible(const Listener& l) const {
  if (!l.query) {
    auto v = FilterRead(l.who, l.path, ValueAt(tree_, l.path), tree_);
    return Json{{"value", v ? std::move(v).value() : Json()}};
  }
  Json children = Json::array();
  for (const auto& [key, child] : cloud::RunQuery(Find(tree_, l.path), *l.query)) {
    auto visible = FilterRead(l.who, Child(l.path, key), *child, tree_);
    if (visible && !visible->is_null())
      children.push_back(Json::array({key, std::move(visible).value()}));
  }
  return Json{{"children", std::move(children)}};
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
  return out;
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
  Status admitted = Ok{};
  Json current;
  if (stopped_) admitted = MakeError(kind::kUnavailable, "the service is shutting down");
  for (auto& r : requests) {
    if (!admitted) break;
    admitted = Admit(who, r.path, r.op, r.value, std::move(r.expected), current);
  }
  if (!admitted) {
    lock.unlock();
    done(admitted.error(), std::move(current));
    return;
  }
  Pending pending{{}, {}, std::move(done), std::move(result)};
  for (const auto& r : requests) Apply(r.path, r.value, pending);
  Enqueue(std::move(pending));
}

Status Database::Admit(const Identity& who, const Path& path, WriteOp op, const Json& value,
                       Json expected, Json& current) const {
  if (auto s = CheckWrite(who, path, op, value, tree_); !s) return s;
  if (op != WriteOp::CompareAndSet) return Ok{};
  Json found = ValueAt(tree_, path);
  if (Normalized(std::move(expected)) == found) return Ok{};
  current = std::move(found);
  return MakeError(kind::kConflict, "the value changed");
}

void Database::Apply(const Path& path, const Json& value, Pending& pending) {
  // Child-added listeners compare what existed before with what exists after.
  auto affected = Affected(path);
  std::vector<std::vector<std::string>> before(affected.size());
  for (size_t i = 0; i < affected.size(); ++i) {
    const Listener& l = *affected[i];
    if (l.kind != ListenKind::ChildAdded) continue;
    if (path.size() > l.path.size()) {
      const std::string& key = path[l.path.size()];
      if (Find(tree_, Child(l.path, key))) before[i].push_back(key);
    } else {
      before[i] = ChildKeys(Find(tree_, l.path));
    }
  }

  Replace(tree_, path, value);
  const std::uint64_t seq = ++revision_;

  pending.writes.push_back(TreeWrite{path, value});
  for (size_t i = 0; i < affected.size(); ++i) {
    Listener& l = *affected[i];
    if (l.kind == ListenKind::Value) {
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

void Database::Enqueue(Pending pending) {
  {
    std::lock_guard q(queueMutex_);
    queue_.push_back(std::move(pending));
  }
  queueReady_.notify_one();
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
    for (const auto& p : batch) writes.insert(writes.end(), p.writes.begin(), p.writes.end());
    Status committed = storage_.CommitTree(writes);
    if (!committed) {
      spdlog::error(
          "storage refused {} writes: {} ({}); every pending write fails and the tree is read back",
          batch.size(), committed.error().message, committed.error().kind);
      // Back to what the disk holds before anyone hears of the failure.
      RecoverAfterFailure();
      for (auto& p : batch) p.done(committed.error(), Json());
    } else {
      for (auto& p : batch) {
        for (auto& [sink, text] : p.events)
          if (auto s = sink.lock()) s->Deliver(std::move(text));
        p.done(std::move(p.result), Json());
      }
    }
    batch.clear();
  }
}

void Database::RecoverAfterFailure() {
  // The memory tree holds writes the disk refused, and every write queued
  // behind them was computed on top of those: fail them all and return to
  // what the disk holds, then give every value listener a fresh snapshot.
  std::unique_lock lock(mutex_);
  std::deque<Pending> later;
  {
    std::lock_guard q(queueMutex_);
    later.swap(queue_);
  }
  for (auto& p : later) p.done(MakeError(kind::kUnavailable, "storage failed"), Json());
  if (auto tree = storage_.LoadTree()) tree_ = std::move(tree).value();
  const std::uint64_t seq = ++revision_;
  std::vector<Event> events;
  for (auto& [id, l] : byId_)
    if (l->kind == ListenKind::Value) ValueEvent(*l, seq, true, events);
  for (auto& [sink, text] : events)
    if (auto s = sink.lock()) s->Deliver(std::move(text));
}

Result<std::uint64_t> Database::Listen(const Identity& who, ListenRequest request,
                                       std::weak_ptr<EventSink> sink) {
  if (request.query)
    if (auto s = CheckOrderBy(who, request.path, request.query->orderBy); !s) return s.error();
  std::unique_lock lock(mutex_);
  if (auto probe = FilterRead(who, request.path, Json(), tree_); !probe) return probe.error();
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
  // Delivered under the lock so that no later change can overtake them.
  if (auto s = sink.lock())
    for (auto& [unused, text] : events) s->Deliver(std::move(text));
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

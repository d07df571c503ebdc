/*
 * Keeps the whole tree in memory and puts all writes through one committer thread, in batches. A
 * call is checked, then either answered at once under mutex_ when Quiet() allows it, or queued as
 * an entry. RunBatch works through the entries in order against the tree, lets the storage commit
 * the writes together, and puts the tree back if that fails. The settled batch goes to a deliverer
 * thread, which sends the events and runs the completions in commit order. Open has to succeed
 * before the queue is served, and Stop empties it before the threads end.
 */
#include "services/cloud/database.h"

#include <algorithm>
#include <chrono>
#include <set>

#include <spdlog/spdlog.h>

#include "services/cloud/query.h"
#include "services/cloud/tree.h"
#include "services/protocol/cloud/error_kinds.h"
#include "services/protocol/cloud/limits.h"

namespace skyduel::cloud {

// One subscription, held in byPath_ under pathText and in byId_ under id. The id is the database's
// own number, while clientListener comes from the request and is what the events carry. The sink
// is weak, so a listener does not keep its receiver alive; events for one that has gone are
// dropped.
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

namespace {

// How often a shared storage is read when no other node said it committed.
constexpr auto kCatchUpInterval = std::chrono::seconds(1);

std::int64_t NowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

Path Child(const Path& path, const std::string& key) {
  Path p = path;
  p.push_back(key);
  return p;
}

// A missing node and a scalar both give an empty list.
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

Error ShuttingDown() {
  return MakeError(kind::kUnavailable, "the service is shutting down");
}

// Values are stored normalized, and setting nothing removes.
void Prepare(WriteRequest& r) {
  r.value = Normalized(std::move(r.value));
  // Tested after normalizing, so a value that becomes null there is a removal too. Other
  // operations keep their kind: Write refuses a push of null, and a compare-and-set may write
  // null.
  if (r.value.is_null() && r.op == WriteOp::Set) r.op = WriteOp::Remove;
}

// A null counter is skipped, so the database also runs without metrics.
void Count(admin::Counter* c, std::uint64_t n = 1) {
  if (c) c->Add(n);
}

}  // namespace

Database::Database(Storage& storage, std::size_t maxBatch, DatabaseMetrics metrics)
    : storage_(storage), maxBatch_(maxBatch), metrics_(metrics) {}

// A std::thread destroyed while still joinable ends the process, so both are joined first.
Database::~Database() {
  Stop();
}

// The tree is loaded before any thread starts; if that fails, nothing runs and Stop has nothing to
// join.
Status Database::Open() {
  auto stored = storage_.Load();
  if (!stored) return stored.error();
  {
    std::unique_lock lock(mutex_);
    tree_ = std::move(stored.value().tree);
    revision_ = stored.value().revision;
    published_ = revision_;
  }
  // Set before the threads start, because CommitLoop and RunBatch read it without a lock.
  shared_ = storage_.Shared();
  committer_ = std::thread([this] { CommitLoop(); });
  deliverer_ = std::thread([this] { DeliverLoop(); });
  return Ok{};
}

// The order matters. The committer still works off its queue and hands results on, so the
// deliverer is told to stop only once the committer has been joined. The joinable tests let the
// destructor call this again after an explicit Stop.
void Database::Stop() {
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

// A revision of 0 wakes the committer whatever has been published. The flag is set under
// queueMutex_, so that the wait in CommitLoop cannot miss it.
void Database::OthersCommitted(std::uint64_t revision) {
  if (revision != 0 && revision <= published_.load()) return;  // our own, or seen
  {
    std::lock_guard q(queueMutex_);
    othersCommitted_ = true;
  }
  queueReady_.notify_one();
}

void Database::Enqueue(Entry entry) {
  {
    std::lock_guard q(queueMutex_);
    if (!stopping_) {
      // Raised before the entry can be taken, both under queueMutex_, so the committer cannot
      // subtract an entry that was not yet added.
      outstanding_.fetch_add(1);
      queue_.push_back(std::move(entry));
      queueReady_.notify_one();
      return;
    }
  }
  std::vector<Entry> refused;
  refused.push_back(std::move(entry));
  // Outside the lock, as the completion may run on this thread and call in again. The last
  // argument is false because this entry was never added to outstanding_.
  Refuse(refused, ShuttingDown(), false);
}

// The caller holds mutex_, shared or exclusive. A query answers with "children", a plain read with
// "value" or with the error of FilterRead.
Result<Json> Database::Read(const Identity& who, const Path& path,
                            const std::optional<Query>& query) const {
  if (query) return VisibleChildren(who, path, *query);
  auto visible = FilterRead(who, path, ValueAt(tree_, path), tree_);
  if (!visible) return visible.error();
  return Json{{"value", std::move(visible).value()}};
}

// Answered on the caller's thread when Quiet() allows it. Otherwise the read takes its place
// behind the queued writes, and its answer waits for the batch they share.
void Database::Get(const Identity& who, const Path& path, ReadDone done) {
  {
    std::shared_lock lock(mutex_);
    if (Quiet()) {
      auto result = Read(who, path, std::nullopt);
      // Released before done runs: the completion may call the database again, and a thread must
      // not lock a shared_mutex it already holds.
      lock.unlock();
      done(std::move(result));
      return;
    }
  }
  Enqueue(ReadEntry{who, path, std::nullopt, std::move(done)});
}

// Does not queue, so it may show writes that are applied but not yet committed, and that a failed
// commit takes back.
Result<Json> Database::Peek(const Identity& who, const Path& path) const {
  std::shared_lock lock(mutex_);
  return Read(who, path, std::nullopt);
}

// The barrier holds no work of its own. Its completion runs after the entries queued before it
// have been settled, and gets an error when writes ahead of it in the same batch fail.
void Database::WhenDurable(std::function<void(const Status&)> finish) {
  {
    std::shared_lock lock(mutex_);
    if (Quiet()) {
      lock.unlock();
      finish(Ok{});
      return;
    }
  }
  Enqueue(Barrier{std::move(finish)});
}

Json Database::VisibleChildren(const Identity& who, const Path& path, const Query& query) const {
  // Filtered before the limit: a limit counted over hidden children would
  // tell whether a hidden child matches.
  const std::size_t limit = query.limit ? query.limit : kMaxQueryResults;
  // Pairs of key and value in an array keep the order of the query, which the keys of an object
  // need not.
  Json children = Json::array();
  // Qualified, because inside the class the plain name finds the member function.
  for (const auto& [key, child] : cloud::RunQuery(Find(tree_, path), query)) {
    if (children.size() >= limit) break;
    auto visible = FilterRead(who, Child(path, key), *child, tree_);
    // Only what is shown takes up a place. With a limit of 2 and matches a, b, c of which a is
    // hidden, the answer holds b and c.
    if (visible && !visible->is_null())
      children.push_back(Json::array({key, std::move(visible).value()}));
  }
  return Json{{"children", std::move(children)}};
}

void Database::RunQuery(const Identity& who, const Path& path, const Query& query, ReadDone done) {
  // Needs nothing from the tree, so a query that is not allowed is refused before any lock or
  // queue.
  if (auto s = CheckQuery(who, path, query.orderBy); !s) {
    done(s.error());
    return;
  }
  {
    std::shared_lock lock(mutex_);
    if (Quiet()) {
      Json result = VisibleChildren(who, path, query);
      lock.unlock();
      done(std::move(result));
      return;
    }
  }
  Enqueue(ReadEntry{who, path, query, std::move(done)});
}

// What a listener sees now. Where Read would return an error this gives null, so a listener that
// loses sight of its data is told null and stays registered.
Json Database::Visible(const Listener& l) const {
  if (l.query) return VisibleChildren(l.who, l.path, *l.query);
  auto v = FilterRead(l.who, l.path, ValueAt(tree_, l.path), tree_);
  return Json{{"value", v ? std::move(v).value() : Json()}};
}

// Sends only when the text differs from the last event's, except for the first event, which goes
// out in any case. When it sends, the previous text is moved into replaced for a later undo; when
// it does not, replaced is left alone, so the caller has to look at whether out has grown.
void Database::ValueEvent(Listener& l, std::uint64_t revision, bool initial,
                          std::vector<Event>& out, std::string* replaced) {
  Json data = Visible(l);
  std::string text = data.dump();
  if (!initial && text == l.lastSent) return;
  if (replaced) *replaced = std::move(l.lastSent);
  l.lastSent = std::move(text);
  out.emplace_back(l.sink,
                   EncodeEvent(l.clientListener, revision, ListenKind::Value, initial, data));
}

// A value listener gets exactly one event, even for null. A child-added listener gets one for each
// child it may see, so none for an empty node.
void Database::FirstEvents(Listener& l, std::vector<Event>& out) {
  if (l.kind == ListenKind::Value) {
    ValueEvent(l, revision_, true, out);
    return;
  }
  const Json* node = Find(tree_, l.path);
  // ChildKeys gives keys only for an object, so node is not null inside the loop.
  for (const auto& key : ChildKeys(node)) {
    auto visible = FilterRead(l.who, Child(l.path, key), node->at(key), tree_);
    if (!visible || visible->is_null()) continue;
    out.emplace_back(l.sink,
                     EncodeEvent(l.clientListener, revision_, ListenKind::ChildAdded, true,
                                 Json{{"key", key}, {"value", std::move(visible).value()}}));
  }
}

// Collects the listeners at the written path, above it and below it. A write to "users/p1/name"
// takes those at "", "users", "users/p1" and "users/p1/name", then the range from "users/p1/name/"
// up to "users/p1/name0".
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
  // For a write at the root the range begins after "", whose listeners were taken above, so none
  // is listed twice.
  auto to = path.empty() ? byPath_.end() : byPath_.lower_bound(prefix + "0");
  for (auto it = from; it != to; ++it) out.insert(out.end(), it->second.begin(), it->second.end());
  // A change nobody may see of a listener's data is no event of it: a
  // private field of another player's record, or a child its query skips.
  std::erase_if(out,
                [&](const std::shared_ptr<Listener>& l) { return !MaySeeChange(l->who, path); });
  return out;
}

// Size limits measured against the tree as it stands, which is why they are checked on the
// committer and not when the call comes in. Operators have none.
Status Database::CheckBounds(const Identity& who, const Path& path, const Json& value) const {
  if (who.isOperator) return Ok{};
  if (TextSize(value) > kMaxValueBytes) return TooLarge("value larger than the limit");
  if (path.size() >= 2 && path[0] == "users") {
    const Json* record = Find(tree_, Path{path[0], path[1]});
    // The size the record would have: what is there, plus the new value, less what it replaces. A
    // record of 900 bytes whose 100-byte field becomes 150 gives 900 + 150 - 100 = 950. A write to
    // the record itself replaces all of it, so the new value alone counts.
    std::size_t size = (record ? TextSize(*record) : 0) + TextSize(value);
    if (const Json* old = path.size() > 2 ? Find(tree_, path) : record)
      size -= std::min(size, TextSize(*old));
    // The subtraction above is capped at size, since an unsigned value would wrap round to a huge
    // one.
    if (size > kMaxRecordBytes) return TooLarge("the record would grow past its limit");
  }
  // A path of two keys outside "users" is taken as a message in a queue. Removing one passes, so a
  // full queue can still be emptied.
  if (path.size() == 2 && path[0] != "users" && !value.is_null()) {
    const Json* queue = Find(tree_, Path{path[0]});
    if (queue && queue->size() >= kMaxQueueMessages)
      return MakeError(kind::kQueueFull, "too many messages waiting");
    const Json sender = Member(value, "senderID");
    // Messages already waiting with the same senderID; each match adds 1.
    std::size_t mine = 0;
    if (queue)
      for (const auto& [key, message] : queue->items())
        mine += Member(message, "senderID") == sender;
    if (mine >= kMaxMessagesPerSender)
      return MakeError(kind::kQueueFull, "too many of one's messages waiting");
  }
  return Ok{};
}

// A refusal here answers on the caller's thread and queues nothing. Checks that depend on the tree
// wait for Process.
void Database::Write(const Identity& who, WriteRequest request, Done done) {
  Prepare(request);
  if (request.op == WriteOp::Push && request.value.is_null()) {
    done(MakeError(kind::kBadRequest, "nothing to append"), Json());
    return;
  }
  Json result;
  if (request.op == WriteOp::Push) {
    // The new key makes the path one longer, so a path already at the limit is refused and one key
    // short of it still fits.
    if (static_cast<int>(request.path.size()) >= kMaxPathDepth) {
      done(MakeError(kind::kTooDeep, "path too deep"), Json());
      return;
    }
    std::string key;
    {
      // The key generator has a lock of its own, so making a key does not wait for the tree or the
      // queue.
      std::lock_guard lock(pushMutex_);
      key = pushIds_.Next(NowMillis());
    }
    request.path.push_back(key);
    // The caller learns the key with the acknowledgement, once the write is committed.
    result = Json{{"key", key}};
  }
  std::vector<WriteRequest> one;
  one.push_back(std::move(request));
  Enqueue(WriteEntry{who, std::move(one), std::move(result), std::move(done)});
}

// One entry for all the requests, so they are checked together and then applied or refused as a
// whole.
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
    // Compares each path with those before it, in both directions. "users/p1" and "users/p1/name"
    // overlap, "users/p1" and "users/p2" do not. Process checks every request before it applies
    // the first, which holds only if none changes what another is checked against.
    for (size_t j = 0; j < i; ++j)
      if (IsPrefix(requests[i].path, requests[j].path) ||
          IsPrefix(requests[j].path, requests[i].path)) {
        done(MakeError(kind::kBadRequest, "the paths of one write overlap"), Json());
        return;
      }
  }
  Enqueue(WriteEntry{who, std::move(requests), Json(), std::move(done)});
}

// Needs mutex_ held exclusively. A plain listener is tried with a read first, and a refusal leaves
// both maps untouched. A query listener is not tried: Listen has checked its query, and children
// it may not see are left out.
Status Database::Register(const std::shared_ptr<Listener>& l, std::vector<Event>& events) {
  if (!l->query)
    if (auto probe = FilterRead(l->who, l->path, ValueAt(tree_, l->path), tree_); !probe)
      return probe.error();
  byPath_[l->pathText].push_back(l);
  byId_[l->id] = l;
  FirstEvents(*l, events);
  return Ok{};
}

void Database::Listen(const Identity& who, ListenRequest request, std::weak_ptr<EventSink> sink,
                      ListenDone done) {
  if (auto s = CheckListen(who, request.path); !s) {
    done(s.error());
    return;
  }
  if (request.query)
    if (auto s = CheckQuery(who, request.path, request.query->orderBy); !s) {
      done(s.error());
      return;
    }
  auto l = std::make_shared<Listener>();
  l->id = nextListener_.fetch_add(1);
  l->who = who;
  l->path = std::move(request.path);
  l->pathText = JoinPath(l->path);
  l->kind = request.kind;
  l->query = std::move(request.query);
  l->clientListener = request.clientListener;
  l->sink = std::move(sink);
  {
    // Exclusive, unlike the reads, because Register changes the listener maps and lastSent.
    std::unique_lock lock(mutex_);
    if (Quiet()) {
      // Handed over under the lock, so that no later change can overtake them.
      std::vector<Event> events;
      auto registered = Register(l, events);
      for (auto& [target, text] : events)
        if (auto s = target.lock()) s->Deliver(std::move(text));
      // The first events have been handed over before done tells the id, the same order as in
      // DeliverLoop.
      lock.unlock();
      if (registered)
        done(l->id);
      else
        done(registered.error());
      return;
    }
  }
  Enqueue(ListenEntry{std::move(l), std::move(done)});
}

// An unknown id is ignored, so a second call does nothing. Events already handed on hold their own
// sink and text and may still arrive.
void Database::Unlisten(std::uint64_t id) {
  std::unique_lock lock(mutex_);
  auto it = byId_.find(id);
  if (it == byId_.end()) return;
  auto& list = byPath_[it->second->pathText];
  std::erase(list, it->second);
  // An emptied list goes too, so that byPath_ holds just the paths listened to. The byId_ entry is
  // erased last because it supplies the path.
  if (list.empty()) byPath_.erase(it->second->pathText);
  byId_.erase(it);
}

std::size_t Database::ListenerCount() const {
  std::shared_lock lock(mutex_);
  return byId_.size();
}

// Makes one change to the tree and gathers its events; mutex_ is held exclusively. The batch's own
// writes pass undo and stored. Changes from other nodes pass null for both, as they are already
// committed and are not taken back.
void Database::Apply(const Path& path, Json value, std::uint64_t revision,
                     std::vector<Event>& events, Undo* undo, std::vector<TreeWrite>* stored) {
  // Child-added listeners compare what existed before with what exists
  // after; query listeners below their node look at the written child only
  // when it matched before or matches after.
  auto affected = Affected(path);
  std::vector<std::vector<std::string>> before(affected.size());
  std::vector<bool> matchedBefore(affected.size(), false);
  for (size_t i = 0; i < affected.size(); ++i) {
    const Listener& l = *affected[i];
    const bool below = path.size() > l.path.size();
    // The child on the way to the written path: for a listener at "scores" and a write to
    // "scores/p1/points", path[1] is "p1".
    if (l.query && below)
      matchedBefore[i] = Matches(*l.query, Find(tree_, Child(l.path, path[l.path.size()])));
    if (l.kind != ListenKind::ChildAdded) continue;
    if (below) {
      // A write below the node can bring only this one child into being. A write at or above it
      // can bring in any, so there all the keys are noted.
      const std::string& key = path[l.path.size()];
      if (Find(tree_, Child(l.path, key))) before[i].push_back(key);
    } else {
      before[i] = ChildKeys(Find(tree_, l.path));
    }
  }

  if (stored || undo) {
    Json previous = ValueAt(tree_, path);
    // What the storage needs to delete follows from what is replaced.
    if (stored)
      stored->push_back(TreeWrite{path, value,
                                  previous.is_null()     ? TreeWrite::Before::Absent
                                  : previous.is_object() ? TreeWrite::Before::Object
                                                         : TreeWrite::Before::Scalar,
                                  ScalarAbove(tree_, path)});
    if (undo) undo->tree.emplace_back(path, std::move(previous));
  }
  // The line between old and new: what is gathered above describes the tree before the change, and
  // what follows reads it after.
  Replace(tree_, path, std::move(value));

  for (size_t i = 0; i < affected.size(); ++i) {
    Listener& l = *affected[i];
    if (l.kind == ListenKind::Value) {
      if (l.query && path.size() > l.path.size() && !matchedBefore[i] &&
          !Matches(*l.query, Find(tree_, Child(l.path, path[l.path.size()]))))
        continue;
      if (!undo) {
        ValueEvent(l, revision, false, events);
        continue;
      }
      // An unchanged value sends nothing and leaves lastSent as it was, so only a listener whose
      // events grew needs an undo.
      const std::size_t sent = events.size();
      std::string replaced;
      ValueEvent(l, revision, false, events, &replaced);
      if (events.size() > sent) undo->sent.emplace_back(affected[i], std::move(replaced));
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
      // The write may have removed the child, and then there is nothing to announce.
      if (!child) continue;
      auto visible = FilterRead(l.who, childPath, *child, tree_);
      if (!visible || visible->is_null()) continue;
      events.emplace_back(l.sink,
                          EncodeEvent(l.clientListener, revision, ListenKind::ChildAdded, false,
                                      Json{{"key", key}, {"value", std::move(visible).value()}}));
    }
  }
}

// Brings the tree up to the storage's revision before the batch is worked through; mutex_ is held
// exclusively.
void Database::TakeIn(ChangeLog& log, std::vector<Event>& events) {
  if (log.tree) {
    // Too far behind for the log: every listener is told what it now sees
    // (value listeners only when that changed; child-added ones each child
    // again, which clients already knowing it drop).
    spdlog::info("the tree was read again at revision {}", log.revision);
    Count(metrics_.reloads);
    tree_ = std::move(*log.tree);
    revision_ = log.revision;
    for (auto& [id, l] : byId_) {
      if (l->kind == ListenKind::Value)
        ValueEvent(*l, revision_, false, events);
      else
        FirstEvents(*l, events);
    }
    return;
  }
  for (auto& c : log.changes) {
    // Already in the tree. At revision 7, a log with 6, 7 and 8 applies only 8.
    if (c.revision <= revision_) continue;
    Apply(c.path, std::move(c.value), c.revision, events, nullptr, nullptr);
    revision_ = c.revision;
  }
  Count(metrics_.othersChanges, log.changes.size());
}

// Checks every request before applying any, so a refused entry leaves the tree and the revision as
// they were.
Database::Outcome Database::Process(WriteEntry& e, std::vector<TreeWrite>& stored, Undo& undo) {
  auto refuse = [&](Error why, Json current = Json()) {
    Outcome o;
    // The refusal was judged on a tree that may hold earlier writes of the batch. If those fail,
    // the completion gets that error instead of a reason that no longer holds.
    o.finish = [done = std::move(e.done), why = std::move(why), current = std::move(current)](
                   const Status& s) { done(s ? why : s.error(), current); };
    return o;
  };
  for (auto& r : e.requests) {
    if (auto s = CheckWrite(e.who, r.path, r.op, r.value, tree_); !s) return refuse(s.error());
    if (auto s = CheckBounds(e.who, r.path, r.value); !s) return refuse(s.error());
    if (r.op != WriteOp::CompareAndSet) continue;
    Json current = ValueAt(tree_, r.path);
    // The expected value is normalized as stored values are, so that equal data compares equal. On
    // a conflict the current value goes back with the error.
    if (Normalized(std::move(r.expected)) != current)
      return refuse(MakeError(kind::kConflict, "the value changed"), std::move(current));
  }
  Outcome o;
  // Every request takes a revision of its own: three requests applied at revision 10 become 11, 12
  // and 13.
  for (auto& r : e.requests)
    Apply(r.path, std::move(r.value), ++revision_, o.events, &undo, &stored);
  o.finish = [done = std::move(e.done), result = std::move(e.result)](const Status& s) {
    done(s ? Result<Json>(result) : Result<Json>(s.error()), Json());
  };
  o.falls = true;
  return o;
}

// The answer is worked out now, at its place among the writes, but held until the commit is
// settled.
Database::Outcome Database::Process(ReadEntry& e) {
  auto result = e.query ? Result<Json>(VisibleChildren(e.who, e.path, *e.query))
                        : Read(e.who, e.path, std::nullopt);
  Outcome o;
  o.finish = [done = std::move(e.done), result = std::move(result)](const Status& s) {
    done(s ? result : Result<Json>(s.error()));
  };
  return o;
}

Database::Outcome Database::Process(ListenEntry& e) {
  Outcome o;
  auto registered = Register(e.listener, o.events);
  // Set only for a listener that is registered, since UndoBatch sends first events again to those
  // it finds here.
  if (registered) o.listener = e.listener;
  o.finish = [done = std::move(e.done), id = e.listener->id,
              registered = std::move(registered)](const Status& s) {
    if (!s)
      done(s.error());
    else if (registered)
      done(id);
    else
      done(registered.error());
  };
  return o;
}

void Database::CommitLoop() {
  std::vector<Entry> batch;
  while (true) {
    bool catchUp = false;
    {
      std::unique_lock q(queueMutex_);
      // False only when the interval passed with nothing to do, which is then the moment to look
      // for changes of other nodes.
      const bool woken = queueReady_.wait_for(
          q, kCatchUpInterval, [&] { return stopping_ || othersCommitted_ || !queue_.empty(); });
      // Entries queued before the stop are still worked off; the thread ends only when none is
      // left.
      if (stopping_ && queue_.empty()) return;
      catchUp = othersCommitted_ || !woken;
      // Cleared before the storage is read, so a notice that comes in during the batch sets it
      // again and causes another round.
      othersCommitted_ = false;
      while (!queue_.empty() && batch.size() < maxBatch_) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
    // An empty batch is run only on a shared storage, to take in what others committed.
    if (!batch.empty() || (shared_ && catchUp)) RunBatch(batch);
    batch.clear();
  }
}

void Database::RunBatch(std::vector<Entry>& batch) {
  const bool writes = std::any_of(batch.begin(), batch.end(), [](const Entry& e) {
    return std::holds_alternative<WriteEntry>(e);
  });
  // The storage's turn (with what others committed before it), or, for
  // reads alone, what others committed; alone on its storage, nothing.
  Result<ChangeLog> log = writes    ? storage_.BeginCommit(revision_)
                          : shared_ ? storage_.ChangesAfter(revision_)
                                    : Result<ChangeLog>(ChangeLog{revision_, {}, std::nullopt});
  if (!log) {
    // Said once when it goes, not on every batch while it stays away.
    if (healthy_.exchange(false))
      spdlog::error("storage unavailable: {} ({})", log.error().message, log.error().kind);
    Refuse(batch, StorageUnavailable(), true);
    return;
  }
  std::vector<Event> othersEvents;
  std::vector<TreeWrite> stored;
  Undo undo;
  Settled settled;
  std::uint64_t base = 0;
  {
    // Held while the tree changes and released before the storage writes, so a slow commit does
    // not block those who need the lock.
    std::unique_lock lock(mutex_);
    TakeIn(log.value(), othersEvents);
    // New writes number on from the revision the storage gave. The base keeps that point, with
    // other nodes' changes included, for UndoBatch to return to.
    if (writes) revision_ = log->revision;
    base = revision_;
    bool wrote = false;
    for (auto& entry : batch) {
      Outcome o = std::visit(
          [&](auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, WriteEntry>)
              return Process(e, stored, undo);
            else if constexpr (std::is_same_v<T, Barrier>) {
              Outcome o;
              o.finish = std::move(e.finish);
              return o;
            } else
              return Process(e);
          },
          entry);
      // Whatever comes after an applied write may have seen it, and fails with it. In a batch of
      // read, write, read, the first read stands whatever the commit does; the other two fall with
      // it.
      o.falls = o.falls || wrote;
      wrote = wrote || !stored.empty();
      settled.outcomes.push_back(std::move(o));
    }
  }
  if (!othersEvents.empty()) {
    // These changes are committed already, so they go ahead in a delivery of their own that does
    // not hang on this batch's commit.
    Settled others;
    others.outcomes.emplace_back().events = std::move(othersEvents);
    HandOn(std::move(others));
  }
  if (writes) {
    const auto start = std::chrono::steady_clock::now();
    // Also called when every write was refused and stored is empty, as BeginCommit has been called
    // for this batch.
    settled.status = storage_.FinishCommit(stored);
    if (metrics_.commitSeconds)
      metrics_.commitSeconds->Observe(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (metrics_.commitWrites && !stored.empty())
      metrics_.commitWrites->Observe(static_cast<double>(stored.size()));
  }
  if (!settled.status) {
    spdlog::error("storage refused {} writes: {} ({}); they and what saw them fail", stored.size(),
                  settled.status.error().message, settled.status.error().kind);
    Count(metrics_.commitFailures);
    std::unique_lock lock(mutex_);
    UndoBatch(undo, base, settled);
  }
  // The exchange returns the former state, so the recovery is logged once, on the first success
  // after a failure.
  if (!healthy_.exchange(settled.status.ok()) && settled.status)
    spdlog::info("storage available again");
  // Read without the lock: while the threads run, only this one changes revision_.
  published_ = revision_;
  outstanding_.fetch_sub(batch.size());
  HandOn(std::move(settled));
}

// Puts back the newest first. If a path went from 1 to 2 to 3, the saved values are 1 and 2; going
// backwards restores 2 and then 1, while going forwards would leave 2.
void Database::UndoBatch(Undo& undo, std::uint64_t base, Settled& settled) {
  for (auto it = undo.tree.rbegin(); it != undo.tree.rend(); ++it)
    Replace(tree_, it->first, std::move(it->second));
  // The events of the failed writes are not sent, so lastSent returns to what the client really
  // got. Otherwise the next change would be compared with a text it never saw.
  for (auto it = undo.sent.rbegin(); it != undo.sent.rend(); ++it)
    if (it->first) it->first->lastSent = std::move(it->second);
  revision_ = base;
  // A listener registered behind the refused writes stays; it is told what
  // stands instead.
  for (auto& o : settled.outcomes)
    if (o.listener && o.falls) {
      o.events.clear();
      FirstEvents(*o.listener, o.events);
      // What it is told now no longer rests on the failed writes, so DeliverLoop sends it and
      // reports success.
      o.falls = false;
    }
}

// Gives each entry an outcome that falls and has no events, so its completion receives an error.
void Database::Refuse(std::vector<Entry>& batch, const Error& why, bool queued) {
  Settled settled;
  settled.status = why;
  for (auto& entry : batch) {
    Outcome o;
    o.falls = true;
    std::visit(
        [&](auto& e) {
          using T = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<T, WriteEntry>)
            o.finish = [done = std::move(e.done)](const Status& s) { done(s.error(), Json()); };
          else if constexpr (std::is_same_v<T, ReadEntry>)
            o.finish = [done = std::move(e.done)](const Status& s) { done(s.error()); };
          else if constexpr (std::is_same_v<T, ListenEntry>)
            o.finish = [done = std::move(e.done)](const Status& s) { done(s.error()); };
          else
            o.finish = std::move(e.finish);
        },
        entry);
    settled.outcomes.push_back(std::move(o));
  }
  // Only entries that came through the queue were counted in outstanding_.
  if (queued) outstanding_.fetch_sub(batch.size());
  HandOn(std::move(settled));
}

void Database::HandOn(Settled settled) {
  {
    std::lock_guard d(deliverMutex_);
    // Read under deliverMutex_, so nothing can be queued after the deliverer has found the queue
    // empty and left.
    if (!deliverStopping_) {
      deliveries_.push_back(std::move(settled));
      deliverReady_.notify_one();
      return;
    }
  }
  // Refused after the deliverer stopped: answered here.
  for (auto& o : settled.outcomes)
    if (o.finish) o.finish(settled.status);
}

// Acknowledgements and events leave in commit order from a thread of their
// own, so that the next commit need not wait for them.
void Database::DeliverLoop() {
  while (true) {
    Settled settled;
    {
      std::unique_lock d(deliverMutex_);
      deliverReady_.wait(d, [&] { return deliverStopping_ || !deliveries_.empty(); });
      // Woken with nothing to deliver means stopping; deliveries still waiting are sent first.
      if (deliveries_.empty()) return;
      settled = std::move(deliveries_.front());
      deliveries_.pop_front();
    }
    for (auto& o : settled.outcomes) {
      // With a failed commit, an outcome that did not follow a write still gets its events and its
      // answer.
      const bool stands = settled.status || !o.falls;
      if (stands)
        for (auto& [sink, text] : o.events)
          if (auto s = sink.lock()) s->Deliver(std::move(text));
      // After the events, so a listener's first events come before the answer with its id.
      if (o.finish) o.finish(stands ? Status(Ok{}) : Status(StorageUnavailable()));
    }
  }
}

}  // namespace skyduel::cloud

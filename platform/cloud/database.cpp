#include "platform/cloud/database.h"

#include "platform/cloud/connection_core.h"
#include "platform/cloud/snapshot_internal.h"
#include "services/protocol/cloud/error_kinds.h"

namespace platform::cloud {

using detail::Json;
using detail::Op;
using detail::ResultOf;
using detail::ServerMessage;
using skyduel::Error;
using skyduel::MakeError;
using skyduel::Result;
using skyduel::Status;
namespace kind = skyduel::cloud::kind;

bool IsDenied(const skyduel::Error& error) {
  return error.kind == kind::kDenied;
}

QuerySpec QuerySpec::EqualTo(std::string orderBy, Value value) {
  QuerySpec q;
  q.orderBy = std::move(orderBy);
  q.equalTo = std::move(value);
  return q;
}

QuerySpec QuerySpec::Prefix(std::string orderBy, const std::string& prefix) {
  QuerySpec q;
  q.orderBy = std::move(orderBy);
  q.startAt = Value::String(prefix);
  q.endAt = Value::String(prefix + "\xEF\xA3\xBF");  // U+F8FF
  return q;
}

namespace {

std::string LastKey(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Result<Json> ParseValue(const Value& v) {
  Json j = Json::parse(v.JsonText(), nullptr, false);
  if (j.is_discarded()) return MakeError(kind::kBadJson, "value is not valid JSON");
  return j;
}

Result<Json> QueryJson(const QuerySpec& q) {
  Json j = {{"orderBy", q.orderBy}};
  for (auto [name, bound] : {std::pair{"equalTo", &q.equalTo}, std::pair{"startAt", &q.startAt},
                             std::pair{"endAt", &q.endAt}}) {
    if (!*bound) continue;
    auto v = ParseValue(**bound);
    if (!v) return v.error();
    j[name] = std::move(v).value();
  }
  if (q.limit) j["limit"] = q.limit;
  return j;
}

Status StatusOf(Result<ServerMessage> a) {
  auto r = ResultOf(std::move(a));
  return r ? Status(skyduel::Ok{}) : Status(r.error());
}

// Sends `op` and hands the answer to `finish` on the main loop.
template <class T, class Finish>
engine::Future<T> Ask(detail::ConnectionCore& core, Op op, Json fields, Finish finish) {
  engine::Promise<T> promise;
  core.Request(op, std::move(fields), [promise, finish](Result<ServerMessage> a) {
    promise.SetValue(finish(std::move(a)));
  });
  return promise.GetFuture();
}

Snapshot SnapshotOfEvent(const std::string& path, const ServerMessage& m) {
  if (m.eventKind == skyduel::cloud::ListenKind::ChildAdded)
    return MakeSnapshot(skyduel::cloud::StringMember(m.payload, "key"),
                        skyduel::cloud::Member(m.payload, "value"));
  if (m.payload.is_object() && m.payload.contains("children"))
    return MakeQuerySnapshot(LastKey(path), m.payload["children"]);
  return MakeSnapshot(LastKey(path), skyduel::cloud::Member(m.payload, "value"));
}

struct TransactionState {
  std::weak_ptr<detail::ConnectionCore> core;
  std::string path;
  Database::Update update;
  int attemptsLeft = 0;
  engine::Promise<Result<Snapshot>> promise;
};

void TryTransaction(const std::shared_ptr<TransactionState>& t, Json current) {
  auto core = t->core.lock();
  if (!core) {
    t->promise.SetValue(MakeError(kind::kUnavailable, "the connection is gone"));
    return;
  }
  if (t->attemptsLeft-- <= 0) {
    t->promise.SetValue(MakeError(kind::kConflict, "the value kept changing"));
    return;
  }
  auto next = t->update(MakeSnapshot(LastKey(t->path), current));
  if (!next) {
    t->promise.SetValue(MakeError("aborted", "the update gave up"));
    return;
  }
  auto value = ParseValue(*next);
  if (!value) {
    t->promise.SetValue(value.error());
    return;
  }
  Json stored = value.value();
  core->Request(Op::CompareAndSet,
                {{"path", t->path}, {"expected", std::move(current)}, {"value", value.value()}},
                [t, stored](Result<ServerMessage> a) {
                  if (a && a.value().ok) {
                    t->promise.SetValue(MakeSnapshot(LastKey(t->path), stored));
                  } else if (a && a.value().error.kind == kind::kConflict) {
                    TryTransaction(t, a.value().current);  // the answer carries what is there now
                  } else {
                    t->promise.SetValue(a ? a.value().error : a.error());
                  }
                });
}

}  // namespace

Database::Database(Connection& connection) : core_(connection.Core()) {}
Database::~Database() = default;

engine::Future<Result<Snapshot>> Database::Get(const std::string& path) {
  return Ask<Result<Snapshot>>(
      *core_, Op::Get, {{"path", path}}, [path](Result<ServerMessage> a) -> Result<Snapshot> {
        auto r = ResultOf(std::move(a));
        if (!r) return r.error();
        return MakeSnapshot(LastKey(path), skyduel::cloud::Member(r.value(), "value"));
      });
}

engine::Future<Status> Database::Set(const std::string& path, const Value& value) {
  auto v = ParseValue(value);
  if (!v) return engine::Future<Status>::Ready(v.error());
  return Ask<Status>(*core_, Op::Set, {{"path", path}, {"value", std::move(v).value()}}, StatusOf);
}

engine::Future<Result<std::string>> Database::Push(const std::string& path, const Value& value) {
  auto v = ParseValue(value);
  if (!v) return engine::Future<Result<std::string>>::Ready(v.error());
  return Ask<Result<std::string>>(*core_, Op::Push,
                                  {{"path", path}, {"value", std::move(v).value()}},
                                  [](Result<ServerMessage> a) -> Result<std::string> {
                                    auto r = ResultOf(std::move(a));
                                    if (!r) return r.error();
                                    return skyduel::cloud::StringMember(r.value(), "key");
                                  });
}

engine::Future<Status> Database::Remove(const std::string& path) {
  return Ask<Status>(*core_, Op::Remove, {{"path", path}}, StatusOf);
}

engine::Future<Result<Snapshot>> Database::Query(const std::string& path, const QuerySpec& query) {
  auto q = QueryJson(query);
  if (!q) return engine::Future<Result<Snapshot>>::Ready(q.error());
  return Ask<Result<Snapshot>>(*core_, Op::Query, {{"path", path}, {"query", std::move(q).value()}},
                               [path](Result<ServerMessage> a) -> Result<Snapshot> {
                                 auto r = ResultOf(std::move(a));
                                 if (!r) return r.error();
                                 return MakeQuerySnapshot(
                                     LastKey(path), skyduel::cloud::Member(r.value(), "children"));
                               });
}

engine::Future<Status> Database::CompareAndSet(const std::string& path,
                                               const std::string& expectedJson,
                                               const Value& value) {
  auto v = ParseValue(value);
  if (!v) return engine::Future<Status>::Ready(v.error());
  Json expected = Json::parse(expectedJson, nullptr, false);
  if (expected.is_discarded())
    return engine::Future<Status>::Ready(MakeError(kind::kBadJson, "expected is not JSON"));
  return Ask<Status>(
      *core_, Op::CompareAndSet,
      {{"path", path}, {"expected", std::move(expected)}, {"value", std::move(v).value()}},
      StatusOf);
}

engine::Future<Result<Snapshot>> Database::Transaction(const std::string& path, Update update,
                                                       int maxAttempts) {
  auto t = std::make_shared<TransactionState>();
  t->core = core_;
  t->path = path;
  t->update = std::move(update);
  t->attemptsLeft = maxAttempts;
  auto future = t->promise.GetFuture();
  core_->Request(Op::Get, {{"path", path}}, [t](Result<ServerMessage> a) {
    auto r = ResultOf(std::move(a));
    if (!r) {
      t->promise.SetValue(r.error());
      return;
    }
    TryTransaction(t, skyduel::cloud::Member(r.value(), "value"));
  });
  return future;
}

namespace {

ListenerId AddListener(detail::ConnectionCore& core, Json fields, const std::string& path,
                       Database::Listener listener) {
  return ListenerId{core.AddListener(std::move(fields), [path, listener](Result<ServerMessage> e) {
    if (!e)
      listener(Result<Snapshot>(e.error()));
    else
      listener(Result<Snapshot>(SnapshotOfEvent(path, e.value())));
  })};
}

}  // namespace

ListenerId Database::ListenValue(const std::string& path, Listener listener) {
  return AddListener(*core_, {{"path", path}, {"kind", "value"}}, path, std::move(listener));
}

ListenerId Database::ListenQuery(const std::string& path, const QuerySpec& query,
                                 Listener listener) {
  auto q = QueryJson(query);
  if (!q) {
    listener(Result<Snapshot>(q.error()));
    return ListenerId{};
  }
  return AddListener(*core_, {{"path", path}, {"kind", "value"}, {"query", std::move(q).value()}},
                     path, std::move(listener));
}

ListenerId Database::ListenChildAdded(const std::string& path, Listener listener) {
  return AddListener(*core_, {{"path", path}, {"kind", "childAdded"}}, path, std::move(listener));
}

void Database::StopListening(ListenerId id) {
  if (id) core_->RemoveListener(id.value);
}

}  // namespace platform::cloud

/*
 * Starts the database writes of one player's record and remembers how each ended. Single values go
 * through Write, balance changes through Credit and groups of keys through ChangeTogether; all
 * three start the operation, list its future in entries_ and start a watcher task on the owner
 * that logs failures. List, watcher and caller share the same future, so Pending and Report can
 * inspect results later without waiting for them.
 */
#include "game/cloud/write_tasks.h"

#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/core/task.h"
#include "game/cloud/cloud_layout.h"
#include "game/cloud/statistics.h"
#include "platform/cloud/database.h"
#include "platform/cloud/value.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <set>

namespace game::cloud {
namespace {

using platform::cloud::Snapshot;
using platform::cloud::Value;

std::string StatisticKey(const char* key) {
  return std::string(kGeneralStatistics) + "/" + key;
}

void LogFailure(const std::string& key, const skyduel::Error& e) {
  engine::log::Warn("Ошибка регистрации задачи, {}: {} ({})", key, e.kind, e.message);
}

// Parameters of the watchers are taken by value: the coroutine outlives the call that started it,
// and a reference could dangle after the first suspension.
engine::Task WatchWrite(std::string key, engine::Future<skyduel::Status> write, bool ifAbsent) {
  skyduel::Status status = co_await write;
  if (ifAbsent && WriteTasks::Kept(status))
    engine::log::Info("{} already holds a value; the default is not written", key);
  else if (!status)
    LogFailure(key, status.error());
}

// Unlike WatchChange, this also logs "aborted", so a charge the balance cannot cover shows up in
// the log.
engine::Task WatchCredit(std::string key, WriteTasks::Balance credit) {
  skyduel::Result<Snapshot> stored = co_await credit;
  if (!stored) LogFailure(key, stored.error());
}

// Giving up is the caller's decision, not a failure.
engine::Task WatchChange(std::string keys, WriteTasks::Change change) {
  auto stored = co_await change;
  if (!stored && stored.error().kind != "aborted") LogFailure(keys, stored.error());
}

}  // namespace

std::optional<std::int32_t> AddToBalance(const Snapshot& balance, int amount) {
  // An absent balance starts from 0, so a credit of 50 stores 50 and a charge of 50 is refused.
  if (!balance.Exists()) return amount < 0 ? std::nullopt : std::optional<std::int32_t>(amount);
  std::optional<std::int32_t> current = balance.AsInt();
  if (!current) return std::nullopt;
  // Added in 64 bits so that a sum past the 32-bit range can be compared instead of overflowing.
  // The test against zero applies to charges only: 30 minus 50 is refused, while adding 20 to a
  // stored -50 gives -30.
  std::int64_t sum = static_cast<std::int64_t>(*current) + amount;
  // Two purchases racing from two devices: the second finds too little left.
  if (sum > std::numeric_limits<std::int32_t>::max() || (amount < 0 && sum < 0))
    return std::nullopt;
  return static_cast<std::int32_t>(sum);
}

WriteTasks::WriteTasks(engine::Component& owner, platform::cloud::Database& database,
                       std::string userID)
    : owner_(owner), database_(database), userID_(std::move(userID)) {}

engine::Future<skyduel::Status> WriteTasks::Write(std::string key, const Value& value,
                                                  bool ifAbsent) {
  std::string path = UserPath(userID_, key);
  // The expected text "null" is JSON for a key that holds nothing, so any stored value makes the
  // comparison fail with "conflict".
  engine::Future<skyduel::Status> write =
      ifAbsent ? database_.CompareAndSet(path, "null", value) : database_.Set(path, value);
  // The entry copies the key before the next statement moves it into the watcher.
  List({.key = key, .valueJson = value.JsonText(), .write = write, .ifAbsent = ifAbsent});
  owner_.StartTask(WatchWrite(std::move(key), write, ifAbsent));
  return write;
}

bool WriteTasks::Kept(const skyduel::Status& status) {
  // What CompareAndSet answers when the key holds something else.
  return !status && status.error().kind == "conflict";
}

engine::Future<skyduel::Status> WriteTasks::CreateIfAbsent(std::string key, const Value& value) {
  return Write(std::move(key), value, true);
}

WriteTasks::Balance WriteTasks::Credit(std::string key, int amount) {
  // The sum is computed from the balance the transaction hands in, not from one read earlier.
  // Returning nothing gives up and leaves the stored balance as it is.
  Balance stored = database_.Transaction(UserPath(userID_, key), [amount](const Snapshot& current) {
    std::optional<std::int32_t> sum = AddToBalance(current, amount);
    return sum ? std::optional<Value>(Value::Int(*sum)) : std::nullopt;
  });
  List({.key = key, .credit = stored});
  owner_.StartTask(WatchCredit(std::move(key), stored));
  return stored;
}

void WriteTasks::UpdateTimeInGame(int total) {
  Write(StatisticKey(kTimeInGame), Value::Int(total));
}
void WriteTasks::UpdateWins(int total) {
  Write(StatisticKey(kVictories), Value::Int(total));
}
void WriteTasks::UpdateLose(int total) {
  Write(StatisticKey(kLose), Value::Int(total));
}
void WriteTasks::UpdateDead(int total) {
  Write(StatisticKey(kCountDeads), Value::Int(total));
}
void WriteTasks::UpdateShots(int total) {
  Write(StatisticKey(kCountShots), Value::Int(total));
}
void WriteTasks::UpdateFights(int total) {
  Write(StatisticKey(kCountFights), Value::Int(total));
}
void WriteTasks::UpdatePlayerCountHits(int total) {
  Write(StatisticKey(kCountHits), Value::Int(total));
}
void WriteTasks::UpdatePlayerCountKills(int total) {
  Write(StatisticKey(kCountKills), Value::Int(total));
}

// These are eight independent writes, not a transaction, so some may be stored while another
// fails. As they carry totals, writing the same statistics again does not count a match twice.
void WriteTasks::UpdateStatistics(const Statistics& t) {
  UpdateTimeInGame(t.countTimeInGame);
  UpdateWins(t.countWins);
  UpdateLose(t.countLoses);
  UpdateDead(t.countDeads);
  UpdateShots(t.countShots);
  UpdateFights(t.countFights);
  UpdatePlayerCountHits(t.countHit);
  UpdatePlayerCountKills(t.countKills);
}

// A negative amount is a charge, a positive one a credit.
WriteTasks::Balance WriteTasks::UpdateSilver(int amount) {
  return Credit(std::string(kCurrency) + "/" + kSilver, amount);
}

WriteTasks::Balance WriteTasks::UpdateGold(int amount) {
  return Credit(std::string(kCurrency) + "/" + kGold, amount);
}

WriteTasks::Change WriteTasks::ChangeTogether(std::vector<std::string> keys,
                                              platform::cloud::Database::UpdateAll update) {
  std::vector<std::string> paths;
  std::string joined;
  // Paths keep the order of the keys, which lets a position in the result identify its key; the
  // joined text, such as "a, b", serves only the log.
  for (const auto& k : keys) {
    paths.push_back(UserPath(userID_, k));
    joined += (joined.empty() ? "" : ", ") + k;
  }
  Change change = database_.Transaction(std::move(paths), std::move(update));
  // One entry per key, all sharing one future, so a later write to one of the keys can replace
  // that key's entry alone. The index picks the key's value out of the common result.
  for (std::size_t i = 0; i < keys.size(); ++i)
    List({.key = keys[i], .change = change, .changed = i});
  owner_.StartTask(WatchChange(std::move(joined), change));
  return change;
}

void WriteTasks::SetOnlineStatus(int status) {
  Write(kOnlineStatus, Value::Int(status));
}

void WriteTasks::UpdateCountPlanes() {
  UpdateCountPlaneses(1);
}
void WriteTasks::UpdateCountPlaneses(int countPlanes) {
  Write(StatisticKey(kCountPlanes), Value::Int(countPlanes));
}
void WriteTasks::UpdateSkin(const std::string& skinID) {
  Write(kSkinId, Value::String(skinID));
}
void WriteTasks::UpdatePersonSkin(const std::string& skinID) {
  Write(kPersonSkinId, Value::String(skinID));
}
void WriteTasks::SetSettingScarfOn() {
  Write(std::string(kGeneralSetting) + "/" + kShowScarf, Value::String("true"));
}
void WriteTasks::SetSettingScarfOff() {
  Write(std::string(kGeneralSetting) + "/" + kShowScarf, Value::String("false"));
}
engine::Future<skyduel::Status> WriteTasks::SetAchievements(const std::string& category, int level,
                                                            bool value) {
  return Write(AchievementKey(category, level), Value::Bool(value));
}
engine::Future<skyduel::Status> WriteTasks::UpdateUsername(const std::string& username) {
  return Write(kUsername, Value::String(username));
}
engine::Future<skyduel::Status> WriteTasks::UpdateUsernameLowercase(const std::string& lowercase) {
  return Write(kUsernameLowercase, Value::String(lowercase));
}

// An entry carries exactly one valid future, and which one it is tells the kind of write. Credit
// is the remaining case, so it needs no check of its own.
bool WriteTasks::Done(const Entry& e) {
  if (e.write.valid()) return e.write.IsCompleted();
  return e.change.valid() ? e.change.IsCompleted() : e.credit.IsCompleted();
}

void WriteTasks::List(Entry e) {
  // Replaced entries are not counted as forgotten, because the new entry stands for the same key.
  // One still in flight stays, or Pending would miss it.
  std::erase_if(entries_, [&](const Entry& old) { return old.key == e.key && Done(old); });
  // Makes room from the oldest end. With 128 entries and a finished one among them, one is dropped
  // and the new entry brings the list back to 128; if all are in flight, nothing is dropped and
  // the list grows past the bound.
  for (auto old = entries_.begin(); entries_.size() >= kListedWrites && old != entries_.end();) {
    if (Done(*old)) {
      // Erasing from a deque invalidates iterators, so the walk continues from the one erase
      // returns.
      old = entries_.erase(old);
      ++forgotten_;
    } else {
      ++old;
    }
  }
  entries_.push_back(std::move(e));
}

bool WriteTasks::Pending() const {
  for (const Entry& e : entries_)
    if (!Done(e)) return true;
  return false;
}

void WriteTasks::Report(nlohmann::json& out) const {
  nlohmann::json written = nlohmann::json::object(), failed = nlohmann::json::object(),
                 kept = nlohmann::json::array(), pending = nlohmann::json::array();
  std::set<std::string> seen;
  // Walks from newest to oldest, so the first entry met for a key is its latest write and older
  // ones are passed over.
  for (auto e = entries_.rbegin(); e != entries_.rend(); ++e) {
    if (!seen.insert(e->key).second) continue;
    // Must come before the Get calls below, which read the result of a finished write.
    if (!Done(*e)) {
      pending.push_back(e->key);
    } else if (e->write.valid()) {
      if (e->write.Get())
        written[e->key] = nlohmann::json::parse(e->valueJson);
      else if (e->ifAbsent && Kept(e->write.Get()))
        kept.push_back(e->key);
      else
        failed[e->key] = e->write.Get().error().kind;
    } else if (e->change.valid()) {
      if (e->change.Get())
        written[e->key] = nlohmann::json::parse(e->change.Get().value()[e->changed].JsonText());
      else
        failed[e->key] = e->change.Get().error().kind;
    } else {
      if (e->credit.Get())
        written[e->key] = nlohmann::json::parse(e->credit.Get().value().JsonText());
      else
        failed[e->key] = e->credit.Get().error().kind;
    }
  }
  out["written"] = std::move(written);
  out["failed"] = std::move(failed);
  out["kept"] = std::move(kept);
  out["pending"] = std::move(pending);
  out["forgotten"] = forgotten_;
}

}  // namespace game::cloud

#include "game/cloud/write_tasks.h"

#include <limits>
#include <optional>

#include "game/cloud/cloud_layout.h"

namespace game::cloud {

using platform::cloud::Snapshot;
using platform::cloud::Value;

namespace {

std::string Stat(const char* key) { return std::string(kGeneralStatistics) + "/" + key; }
std::string Balance(const std::string& key) { return std::string(kCurrency) + "/" + key; }

}  // namespace

engine::Future<skyduel::Status> WriteUserValue(Database& db, const std::string& uid, const std::string& path,
                                               const Value& value) {
  return db.Set(UserPath(uid, path), value);
}

engine::Task WriteTask(Database& db, std::string uid, std::string path, Value value) {
  co_await WriteUserValue(db, uid, path, value);
}

engine::Task UpdateTimeInGame(Database& db, std::string uid, std::int32_t countTimeInGame) {
  return WriteTask(db, std::move(uid), Stat(kTimeInGame), Value::Int(countTimeInGame));
}
engine::Task UpdateWins(Database& db, std::string uid, std::int32_t countWins) {
  return WriteTask(db, std::move(uid), Stat(kVictories), Value::Int(countWins));
}
engine::Task UpdateLose(Database& db, std::string uid, std::int32_t countLoses) {
  return WriteTask(db, std::move(uid), Stat(kLose), Value::Int(countLoses));
}
engine::Task UpdateDead(Database& db, std::string uid, std::int32_t countDeads) {
  return WriteTask(db, std::move(uid), Stat(kCountDeads), Value::Int(countDeads));
}
engine::Task UpdateShots(Database& db, std::string uid, std::int32_t countShots) {
  return WriteTask(db, std::move(uid), Stat(kCountShots), Value::Int(countShots));
}
engine::Task UpdateFights(Database& db, std::string uid, std::int32_t countFights) {
  return WriteTask(db, std::move(uid), Stat(kCountFights), Value::Int(countFights));
}
engine::Task UpdatePlayerCountHits(Database& db, std::string uid, std::int32_t countHit) {
  return WriteTask(db, std::move(uid), Stat(kCountHits), Value::Int(countHit));
}
engine::Task UpdatePlayerCountKills(Database& db, std::string uid, std::int32_t countKills) {
  return WriteTask(db, std::move(uid), Stat(kCountKills), Value::Int(countKills));
}
engine::Task UpdateCountPlanes(Database& db, std::string uid) {
  return WriteTask(db, std::move(uid), Stat(kCountPlanes), Value::Int(1));
}
engine::Task UpdateCountPlaneses(Database& db, std::string uid, std::int32_t countPlanes) {
  return WriteTask(db, std::move(uid), Stat(kCountPlanes), Value::Int(countPlanes));
}

engine::Task UpdateSilver(Database& db, std::string uid, std::int32_t silver) {
  return WriteTask(db, std::move(uid), Balance(kSilver), Value::Int(silver));
}
engine::Task UpdateGold(Database& db, std::string uid, std::int32_t gold) {
  return WriteTask(db, std::move(uid), Balance(kGold), Value::Int(gold));
}

engine::Task UpdateSkin(Database& db, std::string uid, std::string skinId) {
  return WriteTask(db, std::move(uid), kSkinId, Value::String(skinId));
}
engine::Task UpdatePersonSkin(Database& db, std::string uid, std::string skinId) {
  return WriteTask(db, std::move(uid), kPersonSkinId, Value::String(skinId));
}
engine::Task SetSettingScarfOn(Database& db, std::string uid) {
  return WriteTask(db, std::move(uid), std::string(kGeneralSetting) + "/" + kShowScarf, Value::String("true"));
}
engine::Task SetSettingScarfOff(Database& db, std::string uid) {
  return WriteTask(db, std::move(uid), std::string(kGeneralSetting) + "/" + kShowScarf, Value::String("false"));
}
engine::Task SetAchievements(Database& db, std::string uid, std::string category, int level, bool value) {
  return WriteTask(db, std::move(uid), std::string(kAchievements) + "/" + category + "/" + AchievementLevelKey(level),
                   Value::Bool(value));
}
engine::Task UpdateUsername(Database& db, std::string uid, std::string storedName) {
  return WriteTask(db, std::move(uid), kUsername, Value::String(storedName));
}

engine::Future<skyduel::Result<Snapshot>> ChangeBalance(Database& db, const std::string& uid,
                                                        const std::string& currencyKey, std::int32_t delta) {
  return db.Transaction(UserPath(uid, Balance(currencyKey)),
                        [delta](const Snapshot& current) -> std::optional<Value> {
                          // An absent balance is a new account's 0.
                          std::int64_t balance = current.Exists() ? current.AsInt().value_or(-1) : 0;
                          if (balance < 0) return std::nullopt;  // not a balance: leave it for a person
                          std::int64_t next = balance + delta;
                          if (next < 0 || next > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
                          return Value::Int(static_cast<std::int32_t>(next));
                        });
}

}  // namespace game::cloud

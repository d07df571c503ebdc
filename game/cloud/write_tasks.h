#pragma once
// The write tasks of the player's totals and settings: each stores one
// absolute value at one fixed path of users/(uid) and ends when the write
// completes, without looking at the outcome (a failed write leaves the old
// value, which the next write from a correctly loaded total repairs).
// Start them with StartTask; the write is sent at once. `db` must outlive
// the task.
//
// The menu writes constants for a new profile (0, 1, the default skins);
// the match controllers write their loaded totals plus the match.

#include <cstdint>
#include <string>

#include "engine/core/future.h"
#include "engine/core/task.h"
#include "platform/cloud/database.h"
#include "platform/cloud/snapshot.h"
#include "platform/cloud/value.h"
#include "services/protocol/common/result.h"

namespace game::cloud {

using platform::cloud::Database;

// The one write every task runs: `value` at users/(uid)/(path).
engine::Future<skyduel::Status> WriteUserValue(Database& db, const std::string& uid, const std::string& path,
                                               const platform::cloud::Value& value);
engine::Task WriteTask(Database& db, std::string uid, std::string path, platform::cloud::Value value);

// "generalStatistics"/...
engine::Task UpdateTimeInGame(Database& db, std::string uid, std::int32_t countTimeInGame);
engine::Task UpdateWins(Database& db, std::string uid, std::int32_t countWins);
engine::Task UpdateLose(Database& db, std::string uid, std::int32_t countLoses);
engine::Task UpdateDead(Database& db, std::string uid, std::int32_t countDeads);
engine::Task UpdateShots(Database& db, std::string uid, std::int32_t countShots);
engine::Task UpdateFights(Database& db, std::string uid, std::int32_t countFights);
engine::Task UpdatePlayerCountHits(Database& db, std::string uid, std::int32_t countHit);
engine::Task UpdatePlayerCountKills(Database& db, std::string uid, std::int32_t countKills);
// "countPlanes" = 1, for a new profile.
engine::Task UpdateCountPlanes(Database& db, std::string uid);
engine::Task UpdateCountPlaneses(Database& db, std::string uid, std::int32_t countPlanes);

// "сurrency"/"silver" and "сurrency"/"gold", absolute balances.
engine::Task UpdateSilver(Database& db, std::string uid, std::int32_t silver);
engine::Task UpdateGold(Database& db, std::string uid, std::int32_t gold);

engine::Task UpdateSkin(Database& db, std::string uid, std::string skinId);
engine::Task UpdatePersonSkin(Database& db, std::string uid, std::string skinId);
// "generalSetting"/"showScarf" as the text "true" / "false".
engine::Task SetSettingScarfOn(Database& db, std::string uid);
engine::Task SetSettingScarfOff(Database& db, std::string uid);
// "achievements"/(category)/"level_N".
engine::Task SetAchievements(Database& db, std::string uid, std::string category, int level, bool value);
engine::Task UpdateUsername(Database& db, std::string uid, std::string storedName);

// Adds `delta` to a balance ("silver" or "gold" under "сurrency") with a
// compare-and-set transaction, so a concurrent change from another device
// is never overwritten. Fails with "aborted" rather than take the balance
// below zero. Completes with the balance stored.
engine::Future<skyduel::Result<platform::cloud::Snapshot>> ChangeBalance(Database& db, const std::string& uid,
                                                                         const std::string& currencyKey,
                                                                         std::int32_t delta);

}  // namespace game::cloud

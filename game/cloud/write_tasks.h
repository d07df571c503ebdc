#pragma once
// The write tasks of a player's record. Each stores one value at one fixed
// path of users/(user identifier) and is then only watched: its starter does
// not wait for it and a failed write is not retried. Statistics are written
// as absolute totals; balances change by an amount in a compare-and-set
// transaction, so a change made elsewhere meanwhile (a purchase, another
// device) is kept. The defaults of a new profile are stored only where
// their key is still absent when the write arrives.

#include "engine/core/future.h"
#include "platform/cloud/database.h"
#include "platform/cloud/snapshot.h"
#include "services/protocol/common/result.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Component;
}

namespace game::cloud {

struct Statistics;

// A balance as read plus `amount` (absent counts as 0); nothing when it is
// not a whole number or would go below zero or past the 32-bit range.
std::optional<std::int32_t> AddToBalance(const platform::cloud::Snapshot& balance, int amount);

class WriteTasks {
 public:
  // Each write is watched by a task of `owner`, which logs a failure. Both
  // must outlive this object.
  WriteTasks(engine::Component& owner, platform::cloud::Database& database, std::string userID);

  const std::string& userID() const { return userID_; }

  void UpdateTimeInGame(int total);
  void UpdateWins(int total);
  void UpdateLose(int total);
  void UpdateDead(int total);
  void UpdateShots(int total);
  void UpdateFights(int total);
  void UpdatePlayerCountHits(int total);
  void UpdatePlayerCountKills(int total);
  // The eight above, in that order.
  void UpdateStatistics(const Statistics& totals);

  // Add `amount` to the stored balance (an absent balance counts as 0; one
  // that is not a whole number is left alone). A change that would take it
  // below zero gives up with "aborted". Completes with the balance stored.
  using Balance = engine::Future<skyduel::Result<platform::cloud::Snapshot>>;
  Balance UpdateSilver(int amount);
  Balance UpdateGold(int amount);

  // Balances and flags that change together, in one transaction: `keys`
  // under the record ("сurrency/gold", "Shop/plane_fire"); `update` gets
  // their values as stored and returns the new ones, or nothing to give up
  // ("aborted"). Either every key changes or none does. Completes with the
  // values stored.
  using Change = engine::Future<skyduel::Result<std::vector<platform::cloud::Snapshot>>>;
  Change ChangeTogether(std::vector<std::string> keys, platform::cloud::Database::UpdateAll update);

  void SetOnlineStatus(int status);

  // The menu's members: "countPlanes" = 1 for a new profile, then the
  // number the menu counts.
  void UpdateCountPlanes();
  void UpdateCountPlaneses(int countPlanes);
  void UpdateSkin(const std::string& skinID);
  void UpdatePersonSkin(const std::string& skinID);
  // "generalSetting"/"showScarf" holds the text "true" or "false".
  void SetSettingScarfOn();
  void SetSettingScarfOff();
  // "achievements"/(category)/"level_N"; completes when stored.
  engine::Future<skyduel::Status> SetAchievements(const std::string& category, int level,
                                                  bool value);
  // The stored form, with "_" for spaces, and its lower case; the rename
  // dialog waits for each.
  engine::Future<skyduel::Status> UpdateUsername(const std::string& username);
  engine::Future<skyduel::Status> UpdateUsernameLowercase(const std::string& lowercase);

  // A default of a new profile at `key` under the record ("Shop/plane_fire"):
  // written only if the key is still absent then, so a value stored since
  // the menu found it missing (by another device, by a match's reward)
  // stands. Completes with "conflict" when it was there.
  engine::Future<skyduel::Status> CreateIfAbsent(std::string key,
                                                 const platform::cloud::Value& value);
  // The answer of a CreateIfAbsent whose key held a value.
  static bool Kept(const skyduel::Status& status);

  // Some write is still waiting for its answer.
  bool Pending() const;
  // {"written": {key: value stored}, "failed": {key: error kind},
  //  "kept": [key, ...], "pending": [key, ...], "forgotten": n}, keys under
  // the record ("сurrency/silver"); "kept" are defaults not written because
  // the key held a value. The latest write of a key stands for it. A long
  // session lists what its most recent writes did: once more than
  // kListedWrites have finished, the oldest finished ones are dropped as
  // new writes start, and "forgotten" counts them. A write in flight is
  // listed until it ends (each ends within the connection's request timeout).
  void Report(nlohmann::json& out) const;

  static constexpr std::size_t kListedWrites = 128;

 private:
  struct Entry {
    std::string key;
    std::string valueJson{};  // what a plain write sends
    engine::Future<skyduel::Status> write{};
    Balance credit{};
    bool ifAbsent = false;
    Change change{};          // shared by the keys changed together
    std::size_t changed = 0;  // this key's place in `change`
  };
  static bool Done(const Entry& e);
  engine::Future<skyduel::Status> Write(std::string key, const platform::cloud::Value& value,
                                        bool ifAbsent = false);
  Balance Credit(std::string key, int amount);
  // Lists `e`, dropping what the report no longer needs: finished writes of
  // its key, then the oldest finished writes beyond the bound.
  void List(Entry e);

  engine::Component& owner_;
  platform::cloud::Database& database_;
  std::string userID_;
  std::deque<Entry> entries_;  // in the order the writes started
  std::size_t forgotten_ = 0;
};

}  // namespace game::cloud

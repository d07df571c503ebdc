#pragma once
// The shape of the game's cloud tree: every key exactly as stored, the
// values of a new account, the skin catalogue with its availability rules,
// and the two queue messages. Every other part of the game takes its keys
// from here.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace game::cloud {

// Top level.
inline constexpr const char* kUsers = "users";
inline constexpr const char* kBattleRequests = "battleRequests";
inline constexpr const char* kFriendAcceptInfo = "friendAcceptInfo";

// A user record, users/(user identifier)/...
inline constexpr const char* kUsername = "username";
inline constexpr const char* kUsernameLowercase = "username_lowercase";
inline constexpr const char* kUserId = "userID";
inline constexpr const char* kAccountId = "accountId";
inline constexpr const char* kColorPers = "colorPers";
inline constexpr const char* kSkinId = "skinID";
inline constexpr const char* kPersonSkinId = "personSkinID";
inline constexpr const char* kOnlineStatus = "onlineStatus";
inline constexpr const char* kGeneralStatistics = "generalStatistics";
inline constexpr const char* kVictories = "victories";
inline constexpr const char* kLose = "lose";
inline constexpr const char* kCountFights = "countFights";
inline constexpr const char* kCountKills = "countKills";
inline constexpr const char* kCountDeads = "countDeads";
inline constexpr const char* kCountShots = "countShots";
inline constexpr const char* kCountHits = "countHits";
inline constexpr const char* kTimeInGame = "timeInGame";
inline constexpr const char* kCountPlanes = "countPlanes";
// Begins with the Cyrillic letter U+0441 (bytes D1 81); a Latin "c" names
// another key that the game never uses.
inline constexpr const char* kCurrency = "\xD1\x81urrency";
inline constexpr const char* kSilver = "silver";
inline constexpr const char* kGold = "gold";
inline constexpr const char* kShop = "Shop";
inline constexpr const char* kPlaneFire = "plane_fire";
inline constexpr const char* kPlaneGradient = "plane_gradient";
inline constexpr const char* kPlanePaper = "plane_paper";
inline constexpr const char* kPersonComso = "person_comso";
inline constexpr const char* kPersonManky = "person_manky";
inline constexpr const char* kPartsPlanes = "partsPlanes";
inline constexpr const char* kAchievements = "achievements";
inline constexpr const char* kGeneralSetting = "generalSetting";
inline constexpr const char* kShowScarf = "showScarf";
inline constexpr const char* kFriends = "friends";
inline constexpr const char* kFriendNotification = "friendNotification";

// The eight match statistics in the order the match controllers write them.
inline constexpr std::array<const char*, 8> kMatchStatistics{kTimeInGame, kVictories,  kLose,
                                                             kCountDeads, kCountShots, kCountFights,
                                                             kCountHits,  kCountKills};

// Online status values.
inline constexpr int kOffline = 0;
inline constexpr int kInMenu = 1;
inline constexpr int kInBattle = 2;

// "friendNotification" entries: "notification_" followed by a decimal
// number, here the sender's player ID, so that no two senders' requests
// share a key.
std::string NotificationKey(std::string_view senderPlayerId);

// Shop keys in shop slot order (slots 0-4).
inline constexpr std::array<const char*, 5> kShopKeys{kPlaneFire, kPlaneGradient, kPlanePaper,
                                                      kPersonComso, kPersonManky};

// Plane parts, "partsPlanes"/(plane key)/(part key).
inline constexpr std::array<const char*, 4> kPlaneKeys{"red", "cornPlane", "redWhite", "newPlane"};
inline constexpr std::array<const char*, 5> kPartKeys{"Fuselage", "Wings", "Engine", "Tail",
                                                      "Crafted"};
// A new account owns every part of the starting plane "red" and none of the others.
bool DefaultPartValue(std::string_view planeKey);

// Achievements, "achievements"/(category)/"level_N" for N = 2, 3, 4.
inline constexpr std::array<const char*, 4> kAchievementCategories{"time", "aircraft", "battle",
                                                                   "victory"};
std::string AchievementLevelKey(int level);
// "achievements"/(category)/"level_N", under the record.
std::string AchievementKey(std::string_view category, int level);

// Skins.
inline constexpr const char* kDefaultPlaneSkin = "364b1ba2";
inline constexpr const char* kDefaultPersonSkin = "6f14e0fc";
inline constexpr int kPlaneSkinCount = 10;
inline constexpr int kPersonSkinCount = 7;

struct PlaneSkin {
  const char* id;
};
struct PersonSkin {
  const char* id;
  const char* name;  // the pilot figure object shown for this skin
};
extern const std::array<PlaneSkin, kPlaneSkinCount> kPlaneSkins;
extern const std::array<PersonSkin, kPersonSkinCount> kPersonSkins;

// Identifier -> index, filled from the catalogue.
const std::map<std::string, int>& PlaneIndexMap();
const std::map<std::string, int>& PersonIndexMap();
// An identifier outside the catalogue is index 0.
int PlaneSkinIndex(std::string_view id);
int PersonSkinIndex(std::string_view id);

// What decides whether a skin may be chosen.
struct Ownership {
  bool firePurchased = false;
  bool gradientPurchased = false;
  bool paperPurchased = false;
  bool cosmoPurchased = false;
  bool mankyPurchased = false;
  bool cornCrafted = false;
  bool redWhiteCrafted = false;
  bool newPlaneCrafted = false;
  float countFights = 0;  // matches played
};
bool IsPlaneSkinAvailable(int index, const Ownership& own);
bool IsPersonSkinAvailable(int index, const Ownership& own);
// Matches needed for pilot skins 2, 3 and 6; 0 when none are needed.
int MatchesRequiredForPersonSkin(int index);

// The two queue messages, serialised compactly with their members in order.
struct BattleRequest {
  std::string senderID;     // player ID of the inviting player
  std::string recipientID;  // player ID of the invited friend
};
struct FriendAcceptInfo {
  std::string senderID;     // user identifier of the accepting player
  std::string recipientID;  // user identifier of the requester
  std::string username;     // the accepting player's name as displayed
};
std::string ToJson(const BattleRequest& m);
std::string ToJson(const FriendAcceptInfo& m);
std::optional<BattleRequest> ParseBattleRequest(std::string_view json);
std::optional<FriendAcceptInfo> ParseFriendAcceptInfo(std::string_view json);

// Names are stored with spaces as "_" and shown with "_" as spaces.
std::string StoredName(std::string_view shown);
std::string ShownName(std::string_view stored);
// Lower case of Latin and Cyrillic letters (the name search key).
std::string LowercaseName(std::string_view name);

// A player ID is exactly 8 decimal digits, leading zeros kept.
bool IsPlayerId(std::string_view id);
// A value read from the tree that names a record (a friend's user
// identifier) can stand in a path only as one key: 1 to 128 bytes without
// "/", ".", "#", "$", "[", "]" or control characters.
bool IsRecordKey(std::string_view key);

// Paths from the root.
std::string UserPath(std::string_view uid);
std::string UserPath(std::string_view uid, std::string_view key);
std::string UserPath(std::string_view uid, std::string_view branch, std::string_view key);
std::string UserPath(std::string_view uid, std::string_view branch, std::string_view sub,
                     std::string_view key);

}  // namespace game::cloud

/*
 * Builds the keys, paths, messages and search names of the cloud tree, and decides which skins a
 * player may choose. The index maps and the availability switches rest on the order of the two
 * catalogue arrays, so an entry's position matters as much as its identifier. The only state is
 * the pair of maps, built at first use and only read afterwards. Malformed messages come back as
 * nullopt instead of an exception.
 */
#include "game/cloud/cloud_layout.h"

#include <nlohmann/json.hpp>

namespace game::cloud {

// The position is the index used by IsPlaneSkinAvailable, so moving an entry changes what unlocks
// it. Entry 0 equals kDefaultPlaneSkin and also stands in for unknown identifiers.
const std::array<PlaneSkin, kPlaneSkinCount> kPlaneSkins{{
    {"364b1ba2"},
    {"b1e99f24"},
    {"8954c813"},
    {"b830e107"},
    {"34fc24f9"},
    {"32262a9d"},
    {"116d65af"},
    {"e6085cb8"},
    {"e80e6043"},
    {"8ff233bc"},
}};

// The array size comes from kPersonSkinCount; an entry left out would have a null id, from which
// PersonIndexMap cannot make a string.
const std::array<PersonSkin, kPersonSkinCount> kPersonSkins{{
    {"6f14e0fc", "red"},
    {"b2a13a24", "cosmos"},
    {"84cfa46b", "viking"},
    {"0272d57f", "farmer"},
    {"0c8cd598", "monkey"},
    {"4d70b2fb", "pink"},
    {"93bd9bf6", "pirat"},
}};

std::string NotificationKey(std::string_view senderPlayerId) {
  return "notification_" + std::string(senderPlayerId);
}

std::string AchievementLevelKey(int level) {
  return "level_" + std::to_string(level);
}

std::string AchievementKey(std::string_view category, int level) {
  return std::string(kAchievements) + "/" + std::string(category) + "/" +
         AchievementLevelKey(level);
}

bool DefaultPartValue(std::string_view planeKey) {
  return planeKey == "red";
}

const std::map<std::string, int>& PlaneIndexMap() {
  // A local static is initialised once, even when several threads make the first call together.
  static const std::map<std::string, int> map = [] {
    std::map<std::string, int> m;
    for (int i = 0; i < kPlaneSkinCount; ++i) m[kPlaneSkins[static_cast<size_t>(i)].id] = i;
    return m;
  }();
  return map;
}

const std::map<std::string, int>& PersonIndexMap() {
  static const std::map<std::string, int> map = [] {
    std::map<std::string, int> m;
    for (int i = 0; i < kPersonSkinCount; ++i) m[kPersonSkins[static_cast<size_t>(i)].id] = i;
    return m;
  }();
  return map;
}

int PlaneSkinIndex(std::string_view id) {
  // The map's keys are std::string with the default ordering, so the view is copied for the
  // lookup.
  auto it = PlaneIndexMap().find(std::string(id));
  return it == PlaneIndexMap().end() ? 0 : it->second;
}

int PersonSkinIndex(std::string_view id) {
  auto it = PersonIndexMap().find(std::string(id));
  return it == PersonIndexMap().end() ? 0 : it->second;
}

bool IsPlaneSkinAvailable(int index, const Ownership& own) {
  switch (index) {
    case 0:
    case 1:
    case 2:
    case 8:
      return true;
    case 3:
      return own.cornCrafted;
    case 4:
      return own.firePurchased;
    case 5:
      return own.gradientPurchased;
    case 6:
      return own.paperPurchased;
    case 7:
      return own.redWhiteCrafted;
    case 9:
      return own.newPlaneCrafted;
    default:
      return false;
  }
}

// IsPersonSkinAvailable compares against these numbers. A match-gated skin must appear in both
// switches: without a case here its requirement would be 0 and it would be open at once.
int MatchesRequiredForPersonSkin(int index) {
  switch (index) {
    case 2:
      return 150;
    case 3:
      return 50;
    case 6:
      return 100;
    default:
      return 0;
  }
}

bool IsPersonSkinAvailable(int index, const Ownership& own) {
  switch (index) {
    case 0:
    case 5:
      return true;
    case 1:
      return own.cosmoPurchased;
    case 4:
      return own.mankyPurchased;
    case 2:
    case 3:
    case 6:
      // Reaching the number is enough: pilot 3 is closed at 49 matches and open at 50.
      return own.countFights >= static_cast<float>(MatchesRequiredForPersonSkin(index));
    default:
      return false;
  }
}

namespace {

// Insertion-ordered so that the members keep the order they are written in.
std::string Compact(const nlohmann::ordered_json& j) {
  return j.dump();
}

// A member of another type counts as missing, so a player ID sent as a number is refused.
std::optional<std::string> Member(const nlohmann::json& j, const char* name) {
  auto it = j.find(name);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::string ToJson(const BattleRequest& m) {
  nlohmann::ordered_json j;
  j["senderID"] = m.senderID;
  j["recipientID"] = m.recipientID;
  return Compact(j);
}

std::string ToJson(const FriendAcceptInfo& m) {
  nlohmann::ordered_json j;
  j["senderID"] = m.senderID;
  j["recipientID"] = m.recipientID;
  j["username"] = m.username;
  return Compact(j);
}

std::optional<BattleRequest> ParseBattleRequest(std::string_view json) {
  // With exceptions off, broken text gives a discarded value, which is not an object, so the next
  // check covers syntax errors as well as arrays and plain values.
  auto j = nlohmann::json::parse(json, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  auto s = Member(j, "senderID"), r = Member(j, "recipientID");
  if (!s || !r) return std::nullopt;
  return BattleRequest{*s, *r};
}

std::optional<FriendAcceptInfo> ParseFriendAcceptInfo(std::string_view json) {
  auto j = nlohmann::json::parse(json, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  auto s = Member(j, "senderID"), r = Member(j, "recipientID"), u = Member(j, "username");
  if (!s || !r || !u) return std::nullopt;
  return FriendAcceptInfo{*s, *r, *u};
}

// The mapping does not keep the difference between the two characters: "A_B C" is stored as
// "A_B_C" and shown as "A B C".
std::string StoredName(std::string_view shown) {
  std::string out(shown);
  for (auto& c : out)
    if (c == ' ') c = '_';
  return out;
}

std::string ShownName(std::string_view stored) {
  std::string out(stored);
  for (auto& c : out)
    if (c == '_') c = ' ';
  return out;
}

// Works on UTF-8 bytes. Each replacement is as long as what it replaces, so the result has the
// length of the input.
std::string LowercaseName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c + 32);
    } else if (c == 0xD0 && i + 1 < name.size()) {
      auto n = static_cast<unsigned char>(name[i + 1]);
      ++i;
      // The lower-case letters cross from lead byte D0 to D1 after "п", hence two ranges: П (D0
      // 9F) becomes D0 BF, while Р (D0 A0) becomes D1 80.
      if (n >= 0x90 && n <= 0x9F) {  // А..П -> а..п
        out += '\xD0';
        out += static_cast<char>(n + 0x20);
      } else if (n >= 0xA0 && n <= 0xAF) {  // Р..Я -> р..я
        out += '\xD1';
        out += static_cast<char>(n - 0x20);
      } else if (n == 0x81) {  // Ё -> ё
        out += "\xD1\x91";
      } else {
        // Other D0 pairs, such as the lower-case а..п, pass unchanged; both bytes are written
        // because the index has already moved past the second.
        out += '\xD0';
        out += static_cast<char>(n);
      }
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool IsPlayerId(std::string_view id) {
  if (id.size() != 8) return false;
  for (char c : id)
    if (c < '0' || c > '9') return false;
  return true;
}

bool IsRecordKey(std::string_view key) {
  constexpr size_t kLongest = 128;
  if (key.empty() || key.size() > kLongest) return false;
  // Read as unsigned, the bytes of Cyrillic letters are above 0x7F and pass; as signed chars they
  // would be negative and fall below 0x20.
  for (unsigned char c : key)
    if (c < 0x20 || c == 0x7f ||
        std::string_view("/.#$[]").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  return true;
}

// The overloads build on one another, giving for example users/u1/partsPlanes/red/Wings. Pieces
// are joined as they come, so one read from the tree needs IsRecordKey first.
std::string UserPath(std::string_view uid) {
  return std::string(kUsers) + "/" + std::string(uid);
}
std::string UserPath(std::string_view uid, std::string_view key) {
  return UserPath(uid) + "/" + std::string(key);
}
std::string UserPath(std::string_view uid, std::string_view branch, std::string_view key) {
  return UserPath(uid, branch) + "/" + std::string(key);
}
std::string UserPath(std::string_view uid, std::string_view branch, std::string_view sub,
                     std::string_view key) {
  return UserPath(uid, branch, sub) + "/" + std::string(key);
}

}  // namespace game::cloud

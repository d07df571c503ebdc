/*
 * Fills and shows the profile card of one player from two cloud reads. A friend's index or a
 * record key comes in, and the coroutine GetFriendData does the rest: it fades, swaps the friend
 * list for the loading panel, clears the texts, reads the statistics and then the whole record,
 * and shows the card after a second fade. The record, which gives name and skins, is read only
 * when the statistics yielded totals. A counter shared by the calls lets a newer request stop an
 * older one when it resumes.
 */
#include "game/cloud/friend_profile.h"

#include "engine/anim/animator.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "game/cloud/achievement_levels.h"
#include "game/cloud/amount_format.h"
#include "game/cloud/cloud_layout.h"
#include "game/cloud/data_base.h"
#include "game/cloud/menu_objects.h"
#include "game/cloud/statistics.h"
#include "game/cloud/statistics_screen.h"
#include "platform/cloud/database.h"

namespace game::cloud {
namespace {

using platform::cloud::Snapshot;

constexpr float kCurtainWait = 0.166f;
constexpr float kPictureWait = 1;

// Field names of the achievement markers and texts, in the order of
// kAchievementCategoryOrder.
constexpr std::array<std::pair<const char*, const char*>, 4> kAchievementFields{{
    {"friend_timeLevels", "friend_timeProgress"},
    {"friend_aircraftLevels", "friend_aircraftProgress"},
    {"friend_battleLevels", "friend_battleProgress"},
    {"friend_victoryLevels", "friend_victoryProgress"},
}};

// Keeps the fill between 0 and 1: 1.2 becomes 1, and a negative amount or a NaN fails the
// comparison and becomes 0.
void SetFill(const engine::Ref<engine::Image>& image, float amount) {
  if (engine::Image* i = image.get()) i->fillAmount = amount > 0 ? std::min(amount, 1.0f) : 0;
}

// Shows exactly picture `index` of `pictures`.
void ShowOnly(const std::vector<engine::Ref<engine::GameObject>>& pictures, int index) {
  // An index outside the list, such as -1, matches no picture and hides them all.
  for (size_t i = 0; i < pictures.size(); ++i) SetActive(pictures[i], static_cast<int>(i) == index);
}

// The wait runs even when there is no animator, so the callers keep the same timing with or
// without the fade.
engine::Task CurtainFade(DataBase& base) {
  if (engine::Animator* a = base.loading.anim.get()) a->SetTrigger("FadeIn");
  co_await engine::Wait(kCurtainWait);
}

}  // namespace

void FriendProfile::Fields(engine::FieldVisitor& v) {
  v("friend_countWin", friend_countWin);
  v("friend_countLose", friend_countLose);
  v("friend_planesSpent", friend_planesSpent);
  v("friend_explodedPlanes", friend_explodedPlanes);
  v("friend_countHits", friend_countHits);
  v("friend_countFights", friend_countFights);
  v("friend_timeInGame", friend_timeInGame);
  v("friend_countPlanes", friend_countPlanes);
  v("friend_percentWins", friend_percentWins);
  v("friend_percentHits", friend_percentHits);
  v("friend_krd", friend_krd);
  v("friend_playerName", friend_playerName);
  v("friend_FillAmountWins", friend_FillAmountWins);
  v("friend_FillAmountHits", friend_FillAmountHits);
  v("friend_Circle", friend_Circle);
  v("skinInFriendProfilePlane", skinInFriendProfilePlane);
  v("skinInFriendProfilePerson", skinInFriendProfilePerson);
  // The position in kAchievementFields decides which entry of friend_achievements is bound, so
  // reordering one without the other would put progress under the wrong category.
  for (size_t c = 0; c < kAchievementFields.size(); ++c) {
    v(kAchievementFields[c].first, friend_achievements[c].levels);
    v(kAchievementFields[c].second, friend_achievements[c].progress);
  }
  v.Method("GetFriendProfile", [this](int num) { GetFriendProfile(num); });
}

// The negative check has to come before the cast, which would turn -1 into a huge index. The click
// sounds only for an index that names a friend.
void FriendProfile::GetFriendProfile(int num) {
  const FriendCache& cache = base_.friends;
  if (num < 0 || static_cast<size_t>(num) >= cache.listfriends.size()) return;
  OpenProfile(cache.listfriends[static_cast<size_t>(num)]);
  base_.PlayClick();
}

// The key becomes part of a database path, so anything that is not a record key is dropped here
// without a message.
void FriendProfile::OpenProfile(const std::string& userID) {
  if (base_.DBreference && IsRecordKey(userID)) base_.StartTask(GetFriendData(userID));
}

void FriendProfile::ResetTexts() {
  for (const auto* t :
       {&friend_countWin, &friend_countLose, &friend_planesSpent, &friend_explodedPlanes,
        &friend_countHits, &friend_countFights, &friend_timeInGame, &friend_countPlanes,
        &friend_percentWins, &friend_percentHits, &friend_krd})
    SetText(*t, "0");
  // Until the record is read (or when it cannot be) no name is shown.
  SetText(friend_playerName, "");
}

// The key is taken by value because the caller's string may change or vanish while the coroutine
// is suspended.
engine::Task FriendProfile::GetFriendData(std::string userID) {
  // Opening A takes number 1 and opening B takes 2; when A resumes from a read it finds 2, and
  // leaves the card to B.
  const int opened = ++opened_;
  co_await CurtainFade(base_);
  std::string planeSkin = kDefaultPlaneSkin, personSkin = kDefaultPersonSkin;
  FriendList& list = base_.friendList;
  SetActive(list.friendList, false);
  SetActive(list.loadFriend, true);
  ResetTexts();

  platform::cloud::Database& db = *base_.DBreference;
  skyduel::Result<Snapshot> read = co_await db.Get(UserPath(userID, kGeneralStatistics));
  if (opened != opened_) co_return;
  // A player without statistics yet still has a name and skins to show.
  std::optional<Statistics> totals;
  // One plane is assumed whenever the record holds no whole number for the count.
  int countPlanes = 1;
  // The three outcomes differ on the card: a failed read or unparsable figures leave totals empty,
  // so the cleared texts stay and no name appears, while a missing branch counts as a player with
  // all figures at zero.
  if (!read) {
    engine::log::Warn("statistics of {} not read: {}", userID, read.error().message);
  } else if (!read.value().Exists()) {
    totals = Statistics{};
  } else {
    totals = ParseStatistics(read.value());
    countPlanes = read.value().Child(kCountPlanes).AsInt().value_or(1);
    if (!totals) engine::log::Warn("statistics of {} are not whole numbers", userID);
  }
  if (totals) {
    ShowStatistics(*totals, countPlanes);
    skyduel::Result<Snapshot> record = co_await db.Get(UserPath(userID));
    if (opened != opened_) co_return;
    // If this second read fails, the statistics stay on the card with an empty name and the
    // default skins.
    if (record && record.value().Exists()) {
      PublicProfile profile = ProfileOf(record.value());
      planeSkin = profile.planeSkin;
      personSkin = profile.personSkin;
      SetText(friend_playerName, profile.name);
    }
    ShowAchievements(*totals, countPlanes);
  }

  // Reached on failed reads too, so the pictures of the previously opened player never remain on
  // the card.
  ShowOnly(skinInFriendProfilePlane, PlaneSkinIndex(planeSkin));
  ShowOnly(skinInFriendProfilePerson, PersonSkinIndex(personSkin));
  co_await engine::Wait(kPictureWait);
  if (opened != opened_) co_return;
  co_await CurtainFade(base_);
  // Checked once more after the fade, since a newer request may by now have put its loading panel
  // up.
  if (opened != opened_) co_return;
  SetActive(list.friendProfile, true);
  SetActive(list.loadFriend, false);
}

void FriendProfile::ShowStatistics(const Statistics& t, int countPlanes) {
  // Plain numbers here, without the own profile's digit groups.
  SetText(friend_countWin, std::to_string(t.countWins));
  SetText(friend_countLose, std::to_string(t.countLoses));
  SetText(friend_planesSpent, std::to_string(t.countDeads));
  SetText(friend_explodedPlanes, std::to_string(t.countKills));
  SetText(friend_countHits, std::to_string(t.countHit));
  SetText(friend_countFights, std::to_string(t.countFights));
  SetText(friend_timeInGame, std::to_string(t.countTimeInGame));
  SetText(friend_countPlanes, std::to_string(countPlanes));
  StatisticsFigures figures = FiguresOf(t);
  // The cast drops the fraction while the ring below keeps it: 66.7 percent is written as 66 and
  // fills 0.667 of the ring.
  SetText(friend_percentWins, std::to_string(static_cast<long long>(figures.percentWins)));
  SetText(friend_percentHits, std::to_string(static_cast<long long>(figures.percentHits)));
  SetText(friend_krd, FloatText(figures.krd));
  SetFill(friend_FillAmountWins, figures.percentWins / 100);
  SetFill(friend_FillAmountHits, figures.percentHits / 100);
  if (engine::Image* circle = friend_Circle.get()) circle->color = KrdColor(figures.krd);
}

void FriendProfile::ShowAchievements(const Statistics& t, int countPlanes) {
  const std::array<LevelProgress, 4> progress = FriendAchievements(t, countPlanes);
  for (size_t c = 0; c < progress.size(); ++c) {
    // Levels count from 1 and markers from 0, so level 3 lights marker 2.
    ShowOnly(friend_achievements[c].levels, progress[c].level - 1);
    SetText(friend_achievements[c].progress, progress[c].text);
  }
}

}  // namespace game::cloud

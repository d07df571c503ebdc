/*
 * Fills the friend cache and then opens the menu behind the loading screen. LoadFriend empties the
 * cache, adds the identifiers, and awaits ReadFriend and a bar step for each friend in turn. Only
 * then does it lay out the main panel, go online, start the listeners and lift the curtain. The
 * cache's lists are parallel, so the order in which friends are read is what keeps index i the
 * same friend in each.
 */
#include "game/cloud/menu_loading.h"

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/device/prefs.h"
#include "game/cloud/cloud_layout.h"
#include "game/cloud/data_base.h"
#include "game/cloud/friend_cache.h"
#include "game/cloud/menu_objects.h"
#include "game/shell/prefs_keys.h"
#include "game/shell/sound_manager.h"
#include "platform/cloud/database.h"

#include <algorithm>

namespace game::cloud {
namespace {

constexpr float kBarStep = 0.3f;        // seconds the bar takes for one friend
constexpr float kLayoutWait = 0.2f;     // between two switches of the main panel
constexpr float kCurtainWait = 0.166f;  // after the curtain starts to lift

}  // namespace

void MenuLoading::Fields(engine::FieldVisitor& v) {
  v("LoadbarUI", LoadbarUI);
  v("loadBar", loadBar);
  v("mainMenu", mainMenu);
  v("modalWindowInvite", modalWindowInvite);
  v("anim", anim);
}

// The position comes from the time elapsed, not from adding steps: from 0.25 to 0.5 over 0.3 s,
// the value after 0.15 s is 0.375. The reference is tested again each frame, so the task ends when
// the slider is gone, and at once if there was none.
engine::Task AnimateSlider(engine::Ref<engine::Slider> slider, float startValue, float targetValue,
                           float duration) {
  float elapsed = 0;
  while (slider) {
    elapsed += slider->deltaTime();
    // A duration of zero goes straight to the target instead of dividing by it.
    float t = duration > 0 ? std::clamp(elapsed / duration, 0.0f, 1.0f) : 1.0f;
    slider->SetValue(startValue + t * (targetValue - startValue));
    if (elapsed >= duration) {
      slider->SetValue(targetValue);
      co_return;
    }
    co_await engine::NextFrame();
  }
}

engine::Task MenuLoading::LoadFriend(DataBase& base, platform::cloud::Database* db,
                                     std::string userID) {
  FriendCache& friends = base.friends;
  // ReadFriend appends to the lists, so leftovers of an earlier load would shift every index.
  friends = {};
  if (db) {
    skyduel::Result<platform::cloud::Snapshot> list = co_await db->Get(UserPath(userID, kFriends));
    if (!list)
      engine::log::Warn("Ошибка регистрации задачи, {}: {}", kFriends, list.error().message);
    else
      for (std::string& id : FriendIdsOf(list.value())) friends.Add(std::move(id));
    float progress = 0;
    for (size_t i = 0; i < friends.listfriends.size(); ++i) {
      // Awaited one at a time: reads running side by side could append their panels out of order.
      co_await ReadFriend(base, *db, i);
      // Counting from i + 1 lets the last friend fill the bar: four friends give 0.25, 0.5, 0.75
      // and 1. An empty list skips the loop and with it the division.
      float next = static_cast<float>(i + 1) / static_cast<float>(friends.listfriends.size());
      co_await AnimateSlider(loadBar, progress, next, kBarStep);
      progress = next;
    }
  }
  friends.RebuildResult();

  // Switching the main panel lays it out again.
  Reshow(mainMenu);
  co_await engine::Wait(kLayoutWait);
  Reshow(mainMenu);
  co_await engine::Wait(kLayoutWait);
  Reshow(mainMenu);

  engine::log::Info("Загрузка главного меню");
  base.SetOnlineStatus(true);
  // Comes after the cache is filled, so a status event finds the row of a friend read above.
  base.ListenToFriends();
  if (engine::GameObject* o = modalWindowInvite.get()) o->SetActive(false);
  if (engine::Animator* a = anim.get()) a->SetTrigger("FadeIn");
  co_await engine::Wait(kCurtainWait);

  // Only a player who switched the music off has it off.
  if (base.engine().prefs().GetString(prefs::kMenuSound) != "False")
    if (SoundManager* sound = SoundManager::Instance.get()) sound->PlayMenuSound();
  if (engine::GameObject* o = LoadbarUI.get()) o->SetActive(false);
  loaded_ = true;
}

// Expects `index` to equal the current length of the three panel lists, since it appends to them.
engine::Task MenuLoading::ReadFriend(DataBase& base, platform::cloud::Database& db, size_t index) {
  FriendCache& friends = base.friends;
  // The panel's parts are cached whether or not the record can be read, so
  // that index i stays friend i everywhere.
  FriendPanel panel = PartsOf(base.friendList.Panel(index));
  friends.listOnlineStatusFriends.push_back(panel.TimeOnline);
  friends.friendModalWindows.push_back(panel.ModalWindow);
  friends.inviteButton.push_back(panel.InviteButton);
  const std::string friendID = friends.listfriends[index];
  skyduel::Result<platform::cloud::Snapshot> read = co_await db.Get(UserPath(friendID));
  // The friend keeps the row and its panel parts but gets no name, identifier or skin from here.
  if (!read || !read.value().Exists()) co_return;
  const platform::cloud::Snapshot& record = read.value();
  friends.Learn(index, ShownName(record.Child(kUsername).ValueText()),
                record.Child(kUserId).ValueText(), record.Child(kPersonSkinId).ValueText());
}

}  // namespace game::cloud

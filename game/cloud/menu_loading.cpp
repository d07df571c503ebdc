#include "game/cloud/menu_loading.h"

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/device/prefs.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "game/cloud/cloud_layout.h"
#include "game/cloud/data_base.h"
#include "game/shell/prefs_keys.h"
#include "game/shell/sound_manager.h"
#include "platform/cloud/database.h"

#include <algorithm>

namespace game::cloud {
namespace {

constexpr float kBarStep = 0.3f;        // seconds the bar takes for one friend
constexpr float kLayoutWait = 0.2f;     // between two switches of the main panel
constexpr float kCurtainWait = 0.166f;  // after the curtain starts to lift

void Reshow(const engine::Ref<engine::GameObject>& object) {
  if (engine::GameObject* o = object.get()) {
    o->SetActive(false);
    o->SetActive(true);
  }
}

}  // namespace

void MenuLoading::Fields(engine::FieldVisitor& v) {
  v("LoadbarUI", LoadbarUI);
  v("loadBar", loadBar);
  v("mainMenu", mainMenu);
  v("modalWindowInvite", modalWindowInvite);
  v("anim", anim);
  v("_FriendScroll", _FriendScroll);
  v("listPanelFriends", listPanelFriends);
}

engine::Task AnimateSlider(engine::Ref<engine::Slider> slider, float startValue, float targetValue,
                           float duration) {
  float elapsed = 0;
  while (slider) {
    elapsed += slider->deltaTime();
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
  friends = {};
  if (db) {
    skyduel::Result<platform::cloud::Snapshot> list = co_await db->Get(UserPath(userID, kFriends));
    if (!list)
      engine::log::Warn("Ошибка регистрации задачи, {}: {}", kFriends, list.error().message);
    else
      CollectFriends(list.value());
    float progress = 0;
    for (size_t i = 0; i < friends.listfriends.size(); ++i) {
      co_await ReadFriend(*db, friends.listfriends[i], i);
      float next = static_cast<float>(i + 1) / static_cast<float>(friends.listfriends.size());
      co_await AnimateSlider(loadBar, progress, next, kBarStep);
      progress = next;
    }
  }

  // Switching the main panel lays it out again.
  Reshow(mainMenu);
  co_await engine::Wait(kLayoutWait);
  Reshow(mainMenu);
  co_await engine::Wait(kLayoutWait);
  Reshow(mainMenu);

  engine::log::Info("Загрузка главного меню");
  base.SetOnlineStatus(true);
  if (engine::GameObject* o = modalWindowInvite.get()) o->SetActive(false);
  if (engine::Animator* a = anim.get()) a->SetTrigger("FadeIn");
  co_await engine::Wait(kCurtainWait);

  // Only a player who switched the music off has it off.
  if (base.engine().prefs().GetString(prefs::kMenuSound) != "False")
    if (SoundManager* sound = SoundManager::Instance.get()) sound->PlayMenuSound();
  if (engine::GameObject* o = LoadbarUI.get()) o->SetActive(false);
  loaded_ = true;
}

void MenuLoading::CollectFriends(const platform::cloud::Snapshot& list) {
  for (const platform::cloud::Snapshot& entry : list.Children()) {
    std::optional<std::string> id = entry.AsString();
    if (!id || !IsRecordKey(*id)) {
      engine::log::Warn("friend entry {} does not name a record; left out", entry.Key());
      continue;
    }
    if (friends.listfriends.size() == kMaxFriends) {
      engine::log::Warn("more than {} friends; the rest are not loaded", kMaxFriends);
      return;
    }
    friends.listfriends.push_back(*id);
  }
}

engine::Task MenuLoading::ReadFriend(platform::cloud::Database& db, std::string friendID,
                                     size_t index) {
  skyduel::Result<platform::cloud::Snapshot> read = co_await db.Get(UserPath(friendID));
  if (!read || !read.value().Exists()) co_return;
  const platform::cloud::Snapshot& record = read.value();
  friends.listNickFriends.push_back(ShownName(record.Child(kUsername).ValueText()));
  friends.friendSkinID.push_back(record.Child(kPersonSkinId).ValueText());
  friends.listIdFriends.push_back(record.Child(kUserId).ValueText());
  engine::GameObject* panel =
      index < listPanelFriends.size() ? listPanelFriends[index].get() : nullptr;
  if (!panel) co_return;
  engine::GameObject* status = panel->FindChild("TimeOnline");
  friends.listOnlineStatusFriends.push_back(status ? status->GetComponent<engine::Text>()
                                                   : nullptr);
  engine::GameObject* window = panel->FindChild("ModalWindow");
  friends.friendModalWindows.push_back(window);
  friends.inviteButton.push_back(window ? window->FindChild("Group/InviteButton") : nullptr);
}

void MenuLoading::UpdateFriendScroll() {
  engine::ScrollRect* scroll = _FriendScroll.get();
  if (!scroll) return;
  bool full = listPanelFriends.size() >= 4;
  for (size_t i = 0; full && i < 4; ++i)
    full = listPanelFriends[i] && listPanelFriends[i]->activeSelf();
  scroll->vertical = full;
}

}  // namespace game::cloud

/*
 * Takes the player from sign-in to the menu in one of two ways, whichever comes first: the relay
 * reports its connection, or the bar reaches its end. Both ways check and set menuRequested_, so
 * this component asks for the menu only once.
 */
#include "game/online/scene_load.h"

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/device/prefs.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/selectable.h"
#include "game/online/net_vocabulary.h"
#include "game/online/relay_access.h"
#include "game/shell/prefs_keys.h"
#include "game/shell/shell.h"

namespace game {

void SceneLoad::Fields(engine::FieldVisitor& v) {
  v("slider", slider);
  v("LoadBar", LoadBar);
  v("Buttons", Buttons);
  v("inputField", inputField);
  v("anim", anim);
  v("startSceneLoad", startSceneLoad);
}

void SceneLoad::Start() {
  Instance.Set(this);
  platform::RelayClient* relay = net::Relay(engine());
  if (!relay) return engine::log::Warn("no relay client: the menu is loaded when the bar fills");
  // Listening starts before ConnectRelay, so a connection reported at once still reaches
  // OnRelayReady.
  listening_ = relay->AddListener(*this);
  if (!relay->IsConnected()) {
    startSceneLoad = true;
    net::ConnectRelay(engine());
    (void)relay->SetNickname(
        net::RelayNickname(engine().prefs().GetString(prefs::kNickName), engine().random()));
  }
  // The name is read back from the relay, so this also fits a relay that was already connected and
  // kept its nickname.
  if (engine::InputField* field = inputField.get())
    field->SetText(net::ShownNickname(relay->Nickname()));
}

void SceneLoad::OnRelayReady() {
  if (menuRequested_) return;
  menuRequested_ = true;
  if (platform::RelayClient* relay = net::Relay(engine())) relay->SetAutomaticallySyncScene(true);
  net::LoadLevel(engine(), kSceneMenu);
}

void SceneLoad::Update() {
  engine::Slider* bar = slider.get();
  if (bar && bar->value() == 1 && !menuRequested_) {
    menuRequested_ = true;
    engine().scenes().LoadScene(kSceneMenu);
  }
}

}  // namespace game

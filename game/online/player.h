#pragma once
// The networked plane on every copy: which skin it wears, its health with
// smoke, fire and blinking, its death, respawn and short invulnerability,
// the hits and kills it counts, and the remote calls that keep both copies
// of it alike. The owner's copy streams its health; it alone decides the
// plane's death, the point and the respawn. The flight and the controls are
// PlayerLocal's, on the owner's copy only.

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/scene.h"
#include "engine/core/task.h"
#include "game/battle/plane_skins.h"
#include "game/online/match_counters.h"
#include "platform/relay/network_streamed.h"
#include "platform/relay/relay_types.h"

#include <string>
#include <vector>

namespace engine {
class AudioSource;
class SpriteRenderer;
}  // namespace engine
namespace platform {
class NetworkIdentity;
}

namespace game {

class PlayerLocal;

class Player final : public engine::Component, public platform::NetworkStreamed {
 public:
  static constexpr std::string_view kTypeName = "Player";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Start() override;
  void Update() override;

  // The local player's plane.
  static inline engine::Instance<Player> Instance;
  // Reset whenever a plane copy starts.
  static inline engine::SceneStatic<net::MatchCounters> counters;
  // A hit or kill by the local side (`byLocalSide`) or by the other one.
  static void Count(engine::Scene& scene, net::Feat feat, int localTeam, bool byLocalSide);

  engine::Ref<PlayerLocal> lp;
  engine::Ref<engine::SpriteRenderer> personSP;
  int team = 0;      // the local client's team, on both planes
  PlaneSkins skins;  // the side's plane and cabin pilot, with the scarf
  std::string personSkinID;
  engine::Ref<engine::GameObject> Crown;
  engine::Ref<engine::SpriteRenderer> crown_r;
  bool flag_fire = false;
  float fireTime = 0;
  bool fireSetInteractable = true;
  bool dead = false;  // the owner's copy is dead
  float blinkDuration = 5;
  engine::Color blinkColor{1, 0, 0, 1};
  float currentBlinkInterval = 0, blinkTimer = 0;
  bool isBlinking = false;
  engine::Color originalColor{1, 1, 1, 1};
  engine::Ref<engine::AudioSource> HitsMe, HitsEnemy;
  float volume = 0;

  bool IsMine() const;
  // This copy is the red plane (the local client's, or the opponent's).
  bool IsRed() const;
  // A remote call on this plane (see NetworkIdentity::RPC).
  void RPC(const std::string& name, std::vector<platform::CallArg> args = {});

  // Remote-call handlers.
  void setTransparencyPlanes();
  void ReduceHealth(int dmg);
  void Dead();
  void SetScoreRPC(int team);
  void Respawn();
  void ShowPersonInCabin_1();
  void ShowPersonInCabin_2();
  void HidePlane();
  void HidePersonInCabin();

  void EnableInput();

  void WriteState(skyduel::relay::ByteWriter& out) override;
  void ReadState(skyduel::relay::ByteReader& in) override;

 private:
  int PlaneSkin() const;
  int PilotSkin() const;
  void ModifyHealth(int dmg);
  void CheckHealth();
  void StartBurning();
  void StopBurning();
  void Burn(float dt);
  void Blink(float dt);
  void ShowCrown();
  engine::Task ShowSkins();
  engine::Task ChangeAlphaLater();
  void ChangeAlpha();
  engine::Task BlinkCycle();
  engine::Task FadeTo(engine::Color to);
  void SetAlphas(float plane, float pilot, float crown);

  engine::Ref<platform::NetworkIdentity> identity_;
  engine::TaskId changeAlpha_, blinkCycle_;
  // Remote copies: the pilot is out (learned from "HidePersonInCabin"), and
  // this copy was already shot down in its current life.
  bool pilotOut_ = false;
  bool copyDown_ = false;
};

}  // namespace game

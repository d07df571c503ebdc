#pragma once
// The networked pilot on every copy: its skin, health and death, the canopy's
// remote calls and the landing rules. The owner's copy alone decides the
// pilot's fate: back on the runway (the plane returns, no point), shot dead
// or fallen to death (the opponent scores and a ghost rises). Running,
// jumping and the buttons are PersonLocal's, on the owner's copy only.

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene.h"

#include <vector>

namespace engine {
class AudioSource;
class Collider2D;
class Rigidbody2D;
}  // namespace engine
namespace platform {
class NetworkIdentity;
}

namespace game {

class PersonLocal;
class Player;

class NetCatapultMode final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "NetCatapultMode";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnTriggerEnter2D(engine::Collider2D& other) override;

  // This client's pilot is under its canopy: one flag for every pilot copy
  // here; only the local pilot ever sets it.
  static inline engine::SceneStatic<bool> flight;

  engine::Ref<PersonLocal> localPers;
  engine::Ref<Player> _Player;  // the local client's plane
  engine::Ref<engine::Rigidbody2D> rb;
  engine::Ref<engine::GameObject> Shadow;
  int personHp = 1;
  int team = 0;
  int _flag = 1;  // the fall rule may still fire
  engine::Ref<engine::AudioSource> soundOpenParachute, soundCloseParachute, soundCatapult;
  float volume = 0;
  std::vector<engine::Ref<engine::GameObject>> skinPerson;

  // Remote-call handlers.
  void ShowPersonSkin();
  void OpenParachute();
  void CloseParachute();
  void CloseParachuteWithShot();
  void ReduceHealth(int dmg);

 private:
  bool IsMine() const;
  bool IsRed() const;
  int Skin() const;
  void RPC(const char* name);
  void CheckHealth();
  void StepCanopy();
  void BackOnRunway();
  void FellToDeath();
  // What every end of the local pilot does: the pilot and its controls go,
  // the camera returns to the plane, the plane comes back in 0.5 s.
  void Leave();

  engine::Ref<platform::NetworkIdentity> identity_;
  bool warmUp_ = false;
  bool gone_ = false;        // dead or back: later hits and contacts are ignored
  bool canopyShot_ = false;  // the canopy is lost; the second client's close repeats nothing
};

}  // namespace game

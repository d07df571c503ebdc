#pragma once
// The online match controller of scene 2, one on each client, each looking
// after its own side: it reads the local player's profile, takes its side
// (blue on the room's master client, red on the other), makes the local
// plane and the warm-up objects, tells the other client the local player's
// name, identifier and skins, runs the countdown, keeps the score, the arrow
// and the respawn of the local plane, ends the match at 10 points or when
// the opponent leaves, and writes the statistics and the reward once.
//
// What the network brings into the match arrives in two places only: the
// remote calls and objects through RelayNetwork (platform/relay), and the
// room's events through this controller's relay listener.

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene.h"
#include "engine/core/task.h"
#include "engine/scene/report.h"
#include "game/battle/battle_hud.h"
#include "game/battle/respawn_timer.h"
#include "game/cloud/pilot_look.h"
#include "game/cloud/statistics.h"
#include "game/online/match_counters.h"
#include "game/online/result_screen.h"
#include "platform/cloud/auth.h"
#include "platform/relay/relay_client.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Animator;
class AudioSource;
class FollowCamera;
class Text;
}  // namespace engine
namespace platform {
class NetworkIdentity;
}
namespace platform::cloud {
class Snapshot;
}

namespace game {
namespace cloud {
class MatchProfile;
}

class NetGameMaster final : public engine::Component,
                            public engine::ReportSource,
                            private platform::RelayListener {
 public:
  static constexpr std::string_view kTypeName = "NetGameMaster";
  static constexpr int kWinningScore = 10;
  NetGameMaster();
  ~NetGameMaster() override;
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;

  static inline engine::Instance<NetGameMaster> Instance;

  int leftScore = 0, rightScore = 0;

  // The local player.
  std::optional<platform::cloud::User> user;
  int team = 0;
  std::string nickname, clientId, skinID, personSkinID;
  int countPlaneSkin = 0, countPersonSkin = 0;
  // Both players, as the remote calls delivered them.
  std::string _leftName, _rightName, _leftPlayerID, _rightPlayerID, otherPlayerID;
  int leftCountPersonSkinID = 0, rightCountPersonSkinID = 0;
  int leftCountPlaneSkinID = 0, rightCountPlaneSkinID = 0;

  // Scene.
  std::vector<engine::Ref<engine::Transform>> SpawnPoint;  // 0 blue, 1 red
  // Ground zones over each side's runway (0 blue, 1 red): the other side's
  // is armed, so no plane rests there for ever.
  std::vector<engine::Ref<engine::GameObject>> RunwayHazard;
  engine::Ref<engine::Transform> ButtonUp, ButtonDown;
  engine::Ref<engine::GameObject> Player_, LocalPlayer;
  engine::Ref<engine::FollowCamera> vcam;
  engine::Ref<engine::GameObject> personGFX_1, personGFX_2, warmUpGhost;
  std::string showScarf;
  cloud::PilotLook pilotLook;                      // the local pilot's, from the record
  cloud::PilotLook leftPilotLook, rightPilotLook;  // as each side said

  bool warmUpPending = true, startfight = false;
  engine::Ref<engine::GameObject> LoadBar;
  engine::Ref<engine::Animator> anim;

  RespawnTimer respawn;      // of the local plane
  ArrowTarget arrowTarget_;  // the arrow's view of `target`

  engine::Ref<engine::Text> leftScoreText, rightScoreText, leftNameText, rightNameText;
  engine::Ref<engine::GameObject> score;

  int series = 0;
  std::vector<engine::Ref<engine::GameObject>> SeriesOfMurders;
  engine::Ref<engine::Animator> Series;
  engine::Ref<engine::GameObject> _Series;

  engine::Ref<engine::GameObject> target;
  bool setTarget = false;
  engine::Ref<engine::Transform> arrow;

  bool endMatch = false, winScrean = false, flag_endScore = true, isLeavingRoom = false;
  net::ResultScreen result;

  // Statistics: the totals read at the start (traced under their names),
  // this client's counts of the match, its play time.
  cloud::Statistics statistics;
  net::MatchCounters counted;  // _bluePlayerCountHits ... copied every frame
  float timeGame = 0;
  bool changeStat = false, statsUpdates = false;

  int Silver = 0;
  bool longFight = false, blueFlagWin = false, redFlagWin = false;

  engine::Ref<engine::AudioSource> fightSound, tickSound, finalMatch;
  float volume = 0;

  engine::Ref<engine::Text> textPing, textFps;
  FpsCounter fps;

  // Remote-call handlers: each stores what the owner of that side sent.
  void SetLeftPlayerName(const std::string& name);
  void SetRightPlayerName(const std::string& name);
  void SetLeftPlayerID(const std::string& id);
  void SetRightPlayerID(const std::string& id);
  void SetLeftCountPersonSkinID(int index);
  void SetRightCountPersonSkinID(int index);
  void SetLeftCountPlaneSkinID(int index);
  void SetRightCountPlaneSkinID(int index);
  void SetPilotLook(bool left, int packed);

  // The local plane's respawn in 0.5 s.
  void EnabledRespawn();
  void SeriesOfMurdersAnim();

  // Bound to the scene's buttons.
  void QuittingTheMatch();
  void QuittingTheMatchWhenExit();
  void Reconnect();
  void QuitApp();
  void RespawnLocation();

  void AddReport(nlohmann::json& report) const override;
  // Over once its end is shown, the room is left and the results are stored.
  bool matchEnded() const override;

 private:
  enum class Ending { None, Score, OpponentLeft };

  // Relay events of the room.
  void OnPlayerLeft(const platform::RelayPlayer& player) override;
  void OnDisconnected(const std::string& reason) override;

  // Only the side's own client may name it.
  bool FromSide(bool left) const;
  void Spawn();
  engine::Task FindCockpitFigures();
  engine::Task Countdown();
  void RunRespawnCountdown();
  void EndByScore(bool blueWon);
  void OpponentLeft();
  void ShowEnd();
  void LeaveRoom();
  void Instantiate(const char* templateName, engine::Vec3 at);
  void ShowNameTexts();
  bool Won() const { return team == 1 ? redFlagWin : blueFlagWin; }

  // The cloud profile (net_game_master_profile.cpp).
  void StartProfile();
  void ApplyRecord(const platform::cloud::Snapshot& record);
  void WriteStatistics();
  engine::Task CreditReward();
  void SetOnlineStatus(int status);

  engine::Ref<platform::NetworkIdentity> identity_;
  platform::RelayListenerHandle listening_;
  std::unique_ptr<cloud::MatchProfile> profile_;
  bool spawned_ = false;
  Ending ending_ = Ending::None;
  bool rewardStarted_ = false, rewardDone_ = false;
  std::optional<int> reward_;
  std::optional<cloud::MatchResult> countedAtEnd_;
};

}  // namespace game

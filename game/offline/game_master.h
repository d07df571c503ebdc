#pragma once
// The offline match controller: countdown, the two scores, the off-screen
// arrow, the fps label, the plane's respawn timer, kill-series banners, the
// end of the match at 10 points and the result screen. With a signed-in
// player it also loads the cloud profile (name, skins, the scarf, statistics, balances),
// keeps the online status, and writes the results and the reward at the end.
// The plane, the pilot, the bullets and the enemy reach it through `Instance`.

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene.h"
#include "engine/core/task.h"
#include "engine/scene/report.h"
#include "game/battle/battle_hud.h"
#include "game/battle/respawn_timer.h"
#include "game/cloud/statistics.h"
#include "game/shell/difficulty.h"
#include "platform/cloud/auth.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Animator;
class AudioSource;
class SpriteRenderer;
class Text;
}  // namespace engine
namespace platform::cloud {
class Database;
class Snapshot;
}  // namespace platform::cloud

namespace game {
namespace cloud {
class MatchProfile;
}

// Every way a point is scored in the offline match.
enum class PointEvent {
  EnemyShotDown,  // the player's bullets took the enemy's last hit point
  EnemyCrashed,   // the enemy flew into a zone tagged "EnemyResp" or "Resp"
  PlaneShotDown,  // the player's plane lost its last hit point
  PlaneCrashed,   // the player's plane hit the ground or the runway zone with the pilot aboard
  PilotShot,      // the ejected pilot was shot
  PilotCrashed,   // the ejected pilot hit the ground in a free fall from too high
};
inline constexpr int kPointEventCount = 6;

class GameMaster final : public engine::Component, public engine::ReportSource {
 public:
  static constexpr std::string_view kTypeName = "GameMaster";
  static constexpr int kWinningScore = 10;
  GameMaster();
  ~GameMaster() override;
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;

  static inline engine::Instance<GameMaster> Instance;

  std::string nickname;
  int countPersonSkin = 0;
  int countPlaneSkin = 0;
  engine::Ref<engine::GameObject> _Player;
  engine::Ref<engine::Animator> anim;
  engine::Ref<engine::GameObject> Enemy;
  engine::Ref<engine::GameObject> score;
  engine::Ref<engine::GameObject> _Series;
  std::vector<engine::Ref<engine::GameObject>> SeriesOfMurders;
  engine::Ref<engine::Animator> Series;
  int series = 0;
  int leftScore = 0, rightScore = 0;
  engine::Ref<engine::Text> leftScoreText, rightScoreText;
  engine::Ref<engine::GameObject> target;
  engine::Ref<engine::Transform> arrow;
  FpsCounter fps;  // traced as accumulator, counter and timer
  engine::Ref<engine::Text> textFps;
  RespawnTimer respawn;  // of the player's plane
  bool flag_endScore = true;
  bool endMatch = false;
  engine::Ref<engine::GameObject> blueWin, blueLose;
  engine::Ref<engine::Text> blueLeftScore, blueRightScore, blueLoseLeftScore, blueLoseRightScore;
  engine::Ref<engine::Text> NameEnd;
  engine::Ref<engine::GameObject> NameEndMatch;
  // The computer's level on the result screen, and what it was for the match.
  std::vector<engine::Ref<engine::Text>> levelNames;
  Difficulty level = Difficulty::Pilot;
  std::vector<engine::Ref<engine::GameObject>> blueSkinsEndMatch;
  engine::Ref<engine::AudioSource> fightSound, tickSound;
  // The 3-2-1 the ticks count down, each digit popping in.
  engine::Ref<engine::Text> countdown;
  float volume = 0;

  // The cloud profile; `user` and `DBreference` are empty without one.
  std::optional<platform::cloud::User> user;
  platform::cloud::Database* DBreference = nullptr;
  std::string personSkinID, planeSkinID;
  cloud::Statistics statistics;  // traced under the names of its members
  bool changeStat = false;       // the statistics read completed: play time counts
  float timeGame = 0;
  int Silver = 0, Gold = 0;
  engine::Ref<engine::Text> textSilver, textGold;
  engine::Ref<engine::GameObject> CurrencyWindow, WithGold;

  // Starts the 0.5 s respawn timer of the player's plane.
  void EnabledRespawn();
  // The banner for the current kill series (3, 4, 5 and more).
  void SeriesOfMurdersAnim();
  void LoadMenu();
  // Applies one scoring event to the scores and the series.
  void Score(PointEvent event);
  int points(PointEvent event) const { return points_[static_cast<int>(event)]; }

  // Writes "onlineStatus" of the player's record.
  void SetOnlineStatus(int isOnline);

  void AddReport(nlohmann::json& report) const override;
  // Over once the result screen shows and the results are stored.
  bool matchEnded() const override;

 private:
  engine::Task StartMatch();
  engine::Task LoadFight();
  engine::Task loadLevel();
  static void SetText(const engine::Ref<engine::Text>& label, std::string text);

  // The profile step: the plane shows the default skins until the profile
  // is read; without a signed-in player the name stays empty, both skins 0.
  void StartProfile();
  // While a replay plays: the profile as its match read it, in the same frames.
  engine::Task ReplayedProfile();
  void ApplyRecord(const platform::cloud::Snapshot& record);
  void ShowLoadedSkins();
  // The results step at the end of the match (statistics and rewards).
  void FinishProfile(bool win);
  void UpdateStats(const cloud::MatchResult& match);
  void CountingCurrency();
  engine::Task KeepStoredBalance(engine::Future<skyduel::Result<platform::cloud::Snapshot>> stored,
                                 int& balance);
  void AddProfileReport(nlohmann::json& report) const;
  void UpdateArrow();
  void RunRespawnTimer();
  void EndMatch(bool win);
  void FillResultScreen();

  std::array<int, kPointEventCount> points_{};
  ArrowTarget arrowTarget_;
  double startedAt_ = 0;
  double endedAt_ = -1;
  bool playerWon_ = false;
  std::unique_ptr<cloud::MatchProfile> profile_;
  std::optional<cloud::MatchResult> counted_;  // what the end of the match added
};

}  // namespace game

/*
 * Runs an offline match from countdown to result. Start launches two tasks side by side, one for
 * the countdown and one that brings the player's plane in just after it. Planes and pilots report
 * through Score, which changes the points, and Update copies these to the labels and ends the
 * match once a side has enough. EndMatch then freezes the outcome for the result screen, the
 * profile and AddReport.
 */
#include "game/offline/game_master.h"

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/device/device.h"
#include "engine/device/prefs.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/string_table.h"
#include "engine/ui/graphic.h"
#include "game/battle/arena.h"
#include "game/battle/master_volume.h"
#include "game/battle/scene_lookup.h"
#include "game/offline/offline_player.h"
#include "game/shell/scene_master.h"
#include "game/shell/shell.h"
#include "game/text/placeholder.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace game {
namespace {
constexpr int kTargetFrameRate = 144;
constexpr float kFightVolume = 0.3f, kTickVolume = 1;
// Slightly longer than the three one-second waits of StartMatch, so the plane respawns after the
// fight has been announced.
constexpr double kLoadFightSeconds = 3.05;

// A label that is not set reads as empty text.
std::string TextOf(const engine::Ref<engine::Text>& label) {
  return label ? label->text : std::string();
}
void Play(const engine::Ref<engine::AudioSource>& s) {
  if (engine::AudioSource* p = s.get()) p->Play();
}
}  // namespace

void GameMaster::Fields(engine::FieldVisitor& v) {
  v("nickname", nickname);
  v("countPersonSkin", countPersonSkin);
  v("countPlaneSkin", countPlaneSkin);
  v("_Player", _Player);
  v("anim", anim);
  v("Enemy", Enemy);
  v("score", score);
  v("_Series", _Series);
  v("SeriesOfMurders", SeriesOfMurders);
  v("Series", Series);
  v("series", series);
  v("leftScore", leftScore);
  v("rightScore", rightScore);
  v("leftScoreText", leftScoreText);
  v("rightScoreText", rightScoreText);
  v("target", target);
  v("arrow", arrow);
  fps.Fields(v);
  v("textFps", textFps);
  respawn.Fields(v);
  v("flag_endScore", flag_endScore);
  v("endMatch", endMatch);
  v("blueWin", blueWin);
  v("blueLose", blueLose);
  v("blueLeftScore", blueLeftScore);
  v("blueRightScore", blueRightScore);
  v("blueLoseLeftScore", blueLoseLeftScore);
  v("blueLoseRightScore", blueLoseRightScore);
  v("NameEnd", NameEnd);
  v("NameEndMatch", NameEndMatch);
  v("levelNames", levelNames);
  v("blueSkinsEndMatch", blueSkinsEndMatch);
  v("fightSound", fightSound);
  v("tickSound", tickSound);
  v("countdown", countdown);
  v("volume", volume);
  v("personSkinID", personSkinID);
  v("planeSkinID", planeSkinID);
  statistics.Fields(v);
  v("changeStat", changeStat);
  v("timeGame", timeGame);
  v("Silver", Silver);
  v("Gold", Gold);
  v("textSilver", textSilver);
  v("textGold", textGold);
  v("CurrencyWindow", CurrencyWindow);
  v("WithGold", WithGold);
  v.Method("LoadMenu", [this] { LoadMenu(); });
  v.Method("EnabledRespawn", [this] { EnabledRespawn(); });
}

void GameMaster::Awake() {
  // Enemy finds the match through this pointer when it reports a point.
  Instance.Set(this);
}

void GameMaster::SetText(const engine::Ref<engine::Text>& label, std::string text) {
  if (engine::Text* t = label.get()) t->text = std::move(text);
}

void GameMaster::Start() {
  level = DifficultyOf(engine().prefs());
  volume = MasterVolumeOrFull(engine().prefs());
  if (fightSound) fightSound->SetVolume(volume * kFightVolume);
  if (tickSound) tickSound->SetVolume(volume * kTickVolume);
  StartTask(StartMatch());
  engine().device().SetScreenNeverSleeps(true);
  leftScore = rightScore = 0;
  // Taken before the countdown, so the reported match length includes those three seconds.
  startedAt_ = engine().time().time();
  StartProfile();
  StartTask(LoadFight());
}

engine::Task GameMaster::StartMatch() {
  if (anim) anim->SetTrigger("FadeOut");
  for (int left = 3; left > 0; --left) {
    if (engine::Text* digit = countdown.get()) {
      digit->text = std::to_string(left);
      // Switched off and on, it pops in again.
      digit->gameObject().SetActive(false);
      // The text is set before this, so the digit pops in with its new number.
      digit->gameObject().SetActive(true);
    }
    Play(tickSound);
    co_await engine::Wait(1);
  }
  if (countdown) countdown->gameObject().SetActive(false);
  Play(fightSound);
  // The enemy starts here, a moment before LoadFight respawns the player; the second activation
  // there finds it on already.
  SetActive(Enemy, true);
}

engine::Task GameMaster::LoadFight() {
  co_await engine::Wait(kLoadFightSeconds);
  if (OfflinePlayer* plane = OfflinePlayer::Instance.get()) plane->Respawn();
  SetActive(Enemy, true);
}

void GameMaster::Update() {
  engine().SetTargetFrameRate(kTargetFrameRate);
  if (target) UpdateArrow();
  fps.Count(deltaTime());
  SetText(textFps, "Fps: " + std::to_string(fps.counter));
  if (respawn.RunSpawnTimer) RunRespawnTimer();
  // Play time ends with the match: what was counted is what was written.
  if (changeStat && !endMatch) timeGame += deltaTime();
  // The labels must be written before the end is tested, because FillResultScreen copies their
  // text. The other way round the result would lack the winning point.
  SetText(leftScoreText, std::to_string(leftScore));
  SetText(rightScoreText, std::to_string(rightScore));
  // Lets EndMatch run once, though the points stay at or above the limit in later frames.
  if (endMatch) return;
  // The left score is tested first: both at 10 in one frame is a win.
  if (leftScore >= kWinningScore)
    EndMatch(true);
  else if (rightScore >= kWinningScore)
    EndMatch(false);
}

void GameMaster::UpdateArrow() {
  engine::Transform* a = arrow.get();
  engine::GameObject* plane = _Player.get();
  if (a && plane) PointArrow(engine(), *a, *target, plane->transform(), arrowTarget_);
}

void GameMaster::RunRespawnTimer() {
  // Runs on the last frame of the wait too, so the plane is held at its spot right before
  // BringBack.
  HoldAtSpawnSpot(_Player.get());
  if (respawn.RunsOut(deltaTime())) BringBack(OfflinePlayer::Instance.get());
}

void GameMaster::EnabledRespawn() {
  respawn.Start();
}

void GameMaster::Score(PointEvent event) {
  // Counted per kind of event for the report, since the two scores do not tell a shot from a
  // crash.
  ++points_[static_cast<int>(event)];
  switch (event) {
    case PointEvent::EnemyShotDown:
      ++leftScore;
      ++series;
      SeriesOfMurdersAnim();
      break;
    case PointEvent::EnemyCrashed:
      // A crash gives the point but neither lengthens nor breaks the series. Two kills, a crash
      // and another kill make a left score of 4 and a series of 3.
      ++leftScore;
      break;
    case PointEvent::PlaneShotDown:
    case PointEvent::PlaneCrashed:
    case PointEvent::PilotShot:
    case PointEvent::PilotCrashed:
      ++rightScore;
      // Any point for the computer ends the series, whether the plane or the pilot was lost.
      series = 0;
      break;
  }
}

void GameMaster::SeriesOfMurdersAnim() {
  ShowKillSeries(series, SeriesOfMurders, Series.get());
}

void GameMaster::EndMatch(bool win) {
  // Nothing is left to lose now: the back key no longer asks, and the result
  // screen's own button leads out.
  if (auto* master = FindComponent<SceneMaster>(scene(), "SceneMaster")) {
    // Closing the window is not enough: the reference is cleared as well, so SceneMaster has no
    // window left to open.
    SetActive(master->modulWindow, false);
    master->modulWindow.reset();
  }
  // Comes before the score object is hidden and the result shown, so the result appears with its
  // texts in place.
  FillResultScreen();
  SetActive(score, false);
  SetActive(win ? blueWin : blueLose, true);
  // An offline player without a profile has no name to show.
  if (!nickname.empty()) SetActive(NameEndMatch, true);
  // Means something only together with endMatch, which is why AddReport tests that first.
  playerWon_ = win;
  FinishProfile(win);
  // From here on Update stops adding play time and testing the scores.
  endMatch = true;
  endedAt_ = engine().time().time();
  if (fightSound) fightSound->Stop();
}

void GameMaster::FillResultScreen() {
  // One filling per match: the result keeps its copied scores even if a late event still changes
  // the live ones.
  if (!flag_endScore) return;
  flag_endScore = false;
  // The computer's score on the left, the player's on the right.
  SetText(blueLeftScore, TextOf(rightScoreText));
  SetText(blueRightScore, TextOf(leftScoreText));
  SetText(blueLoseLeftScore, TextOf(rightScoreText));
  SetText(blueLoseRightScore, TextOf(leftScoreText));
  SetActive(_Series, false);
  SetActive(Enemy, false);
  // Without a target Update leaves the arrow alone, so it stays hidden after the next line.
  target.reset();
  if (arrow) arrow->gameObject().SetActive(false);
  // Works on a copy, so the stored nickname keeps its underscores: "red_fox" is shown as "red
  // fox".
  std::string name = nickname;
  std::replace(name.begin(), name.end(), '_', ' ');
  SetText(NameEnd, name);
  engine::StringTable& texts = engine().strings();
  std::string levelLine =
      text::FillIn(texts.Lookup("level.of"), texts.Lookup(DifficultyText(level)));
  for (auto& label : levelNames) SetText(label, levelLine);
  // The figure is a child's name chosen by the person skin count. Holders without such a child are
  // left as they are.
  const char* figure = ResultFigure(countPersonSkin);
  for (auto& holder : blueSkinsEndMatch)
    if (engine::GameObject* h = holder.get())
      if (engine::GameObject* child = h->FindChild(figure)) child->SetActive(true);
}

void GameMaster::LoadMenu() {
  StartTask(loadLevel());
}

engine::Task GameMaster::loadLevel() {
  if (anim) anim->SetTrigger("FadeInFull");
  // Leaves half a second for the fade before the scene is replaced.
  co_await engine::Wait(0.5);
  engine().scenes().LoadScene(kSceneMenu);
}

// Can be called during a match: the winner is then null and the seconds run up to now. Without a
// player's plane its five counters are left out.
void GameMaster::AddReport(nlohmann::json& report) const {
  report["level"] = DifficultyKey(level);
  report["leftScore"] = leftScore;
  report["rightScore"] = rightScore;
  report["winner"] =
      endMatch ? nlohmann::json(playerWon_ ? "player" : "enemy") : nlohmann::json(nullptr);
  report["matchSeconds"] = (endMatch ? endedAt_ : engine().time().time()) - startedAt_;
  if (const OfflinePlayer* plane = OfflinePlayer::Instance.get()) {
    report["playerCountShots"] = plane->playerCountShots;
    report["playerCountHits"] = plane->playerCountHits;
    report["playerCountKills"] = plane->playerCountKills;
    report["enemyCountHits"] = plane->enemyCountHits;
    report["enemyCountKills"] = plane->enemyCountKills;
  }
  // In Score the first two raise the left score and the other four the right one.
  report["points"] = {{"enemyShotDown", points(PointEvent::EnemyShotDown)},
                      {"enemyCrashed", points(PointEvent::EnemyCrashed)},
                      {"planeShotDown", points(PointEvent::PlaneShotDown)},
                      {"planeCrashed", points(PointEvent::PlaneCrashed)},
                      {"pilotShot", points(PointEvent::PilotShot)},
                      {"pilotCrashed", points(PointEvent::PilotCrashed)}};
  AddProfileReport(report);
}

}  // namespace game

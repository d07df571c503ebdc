/*
 * Runs an online match on one client, from joining a side to the final report. Spawn creates the
 * local plane and announces this side's name, id, skins and look; handlers store what each side
 * sends after FromSide has checked the sender. Update starts the countdown once both names are
 * shown, refreshes the labels, drives the respawn timer and watches the score. The match ends
 * through EndByScore or OpponentLeft, which share ShowEnd, leave the room and write the
 * statistics. `ending_` keeps the first outcome, and AddReport and matchEnded read it.
 */
#include "game/online/net_game_master.h"

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/device/device.h"
#include "engine/render/camera.h"
#include "engine/ui/graphic.h"
#include "game/battle/master_volume.h"
#include "game/battle/scene_lookup.h"
#include "game/battle/sounds.h"
#include "game/cloud/match_profile.h"
#include "game/online/net_vocabulary.h"
#include "game/online/pilot_look_call.h"
#include "game/online/player.h"
#include "game/online/player_local.h"
#include "game/online/relay_access.h"
#include "game/shell/shell.h"
#include "platform/relay/network_identity.h"
#include "platform/relay/relay_network.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace game {
namespace {
constexpr int kTargetFrameRate = 60;
constexpr float kFightVolume = 0.3f, kTickVolume = 1, kFinalVolume = 0.8f;
constexpr double kCockpitLookupDelay = 3;
constexpr engine::Vec3 kShadowSpawn{0, -4.8859f, 0};
// Where RespawnLocation puts the local plane, by side.
constexpr engine::Vec3 kBlueRunway{-6.5f, -4.5f, 0}, kRedRunway{5.59f, -4.5f, 0};

void SetText(const engine::Ref<engine::Text>& label, std::string text) {
  // A label that is not set is skipped, so callers need no check of their own.
  if (engine::Text* t = label.get()) t->text = std::move(text);
}
std::string TextOf(const engine::Ref<engine::Text>& label) {
  // A missing label reads as empty. Update waits for two non-empty name labels, so the countdown
  // does not start without both.
  return label ? label->text : std::string();
}
std::string Shown(std::string name) {
  // "Red_Baron" is shown as "Red Baron"; only the label text changes, the stored name keeps its
  // underscores.
  std::replace(name.begin(), name.end(), '_', ' ');
  return name;
}
}  // namespace

NetGameMaster::NetGameMaster() = default;
NetGameMaster::~NetGameMaster() = default;

void NetGameMaster::Fields(engine::FieldVisitor& v) {
  v("leftScore", leftScore);
  v("rightScore", rightScore);
  v("team", team);
  v("nickname", nickname);
  v("clientId", clientId);
  v("skinID", skinID);
  v("personSkinID", personSkinID);
  v("countPlaneSkin", countPlaneSkin);
  v("countPersonSkin", countPersonSkin);
  v("_leftName", _leftName);
  v("_rightName", _rightName);
  v("_leftPlayerID", _leftPlayerID);
  v("_rightPlayerID", _rightPlayerID);
  v("otherPlayerID", otherPlayerID);
  v("leftCountPersonSkinID", leftCountPersonSkinID);
  v("rightCountPersonSkinID", rightCountPersonSkinID);
  v("leftCountPlaneSkinID", leftCountPlaneSkinID);
  v("rightCountPlaneSkinID", rightCountPlaneSkinID);
  v("SpawnPoint", SpawnPoint);
  v("RunwayHazard", RunwayHazard);
  v("ButtonUp", ButtonUp);
  v("ButtonDown", ButtonDown);
  v("Player_", Player_);
  v("LocalPlayer", LocalPlayer);
  v("vcam", vcam);
  v("personGFX_1", personGFX_1);
  v("personGFX_2", personGFX_2);
  v("warmUpGhost", warmUpGhost);
  v("showScarf", showScarf);
  v("warmUpPending", warmUpPending);
  v("startfight", startfight);
  v("LoadBar", LoadBar);
  v("anim", anim);
  // `respawn`, and `result`, `statistics` and `fps` below, add their own fields to the same
  // visitor, so their names share one space with those listed here.
  respawn.Fields(v);
  v("leftScoreText", leftScoreText);
  v("rightScoreText", rightScoreText);
  v("leftNameText", leftNameText);
  v("rightNameText", rightNameText);
  v("score", score);
  v("series", series);
  v("SeriesOfMurders", SeriesOfMurders);
  v("Series", Series);
  v("_Series", _Series);
  v("target", target);
  v("setTarget", setTarget);
  v("arrow", arrow);
  v("endMatch", endMatch);
  v("winScrean", winScrean);
  v("flag_endScore", flag_endScore);
  v("isLeavingRoom", isLeavingRoom);
  result.Fields(v);
  statistics.Fields(v);
  // These four expose the copy in `counted`, which Update refreshes from the scene's shared
  // counters.
  v("_bluePlayerCountHits", counted.bluePlayerCountHits);
  v("_bluePlayerCountKills", counted.bluePlayerCountKills);
  v("_redPlayerCountHits", counted.redPlayerCountHits);
  v("_redPlayerCountKills", counted.redPlayerCountKills);
  v("timeGame", timeGame);
  v("changeStat", changeStat);
  v("statsUpdates", statsUpdates);
  v("Silver", Silver);
  v("longFight", longFight);
  v("blueFlagWin", blueFlagWin);
  v("redFlagWin", redFlagWin);
  v("fightSound", fightSound);
  v("tickSound", tickSound);
  v("finalMatch", finalMatch);
  v("volume", volume);
  v("textPing", textPing);
  v("textFps", textFps);
  fps.Fields(v);
  v.Method(net::kSetLeftPlayerName, [this](const std::string& s) { SetLeftPlayerName(s); });
  v.Method(net::kSetRightPlayerName, [this](const std::string& s) { SetRightPlayerName(s); });
  v.Method(net::kSetLeftPlayerID, [this](const std::string& s) { SetLeftPlayerID(s); });
  v.Method(net::kSetRightPlayerID, [this](const std::string& s) { SetRightPlayerID(s); });
  v.Method(net::kSetLeftCountPersonSkinID, [this](int i) { SetLeftCountPersonSkinID(i); });
  v.Method(net::kSetRightCountPersonSkinID, [this](int i) { SetRightCountPersonSkinID(i); });
  v.Method(net::kSetLeftCountPlaneSkinID, [this](int i) { SetLeftCountPlaneSkinID(i); });
  v.Method(net::kSetRightCountPlaneSkinID, [this](int i) { SetRightCountPlaneSkinID(i); });
  v.Method(net::kSetLeftPilotLook, [this](int look) { SetPilotLook(true, look); });
  v.Method(net::kSetRightPilotLook, [this](int look) { SetPilotLook(false, look); });
  v.Method("EnabledRespawn", [this] { EnabledRespawn(); });
  v.Method("QuittingTheMatch", [this] { QuittingTheMatch(); });
  v.Method("QuittingTheMatchWhenExit", [this] { QuittingTheMatchWhenExit(); });
  v.Method("Reconnect", [this] { Reconnect(); });
  v.Method("QuitApp", [this] { QuitApp(); });
  v.Method("RespawnLocation", [this] { RespawnLocation(); });
}

void NetGameMaster::Awake() {
  // Published in Awake because pilots look the instance up in their own Awake and ghosts in Start.
  Instance.Set(this);
  identity_ = gameObject().GetComponent<platform::NetworkIdentity>();
  leftScore = rightScore = 0;
  // GhostScript stays silent while both labels read "0", so they are set here without waiting for
  // the first Update.
  SetText(leftScoreText, "0");
  SetText(rightScoreText, "0");
  engine().device().SetScreenNeverSleeps(true);
}

void NetGameMaster::Start() {
  volume = MasterVolumeOrFull(engine().prefs());
  SetVolume(fightSound, volume * kFightVolume);
  SetVolume(tickSound, volume * kTickVolume);
  SetVolume(finalMatch, volume * kFinalVolume);
  // Registers for the relay's events, among them OnPlayerLeft and OnDisconnected; the returned
  // registration is kept in `listening_`.
  if (platform::RelayClient* relay = net::Relay(engine())) listening_ = relay->AddListener(*this);
  // A warm-up ghost at this side's spawn point, before the side is known.
  if (team >= 0 && team < static_cast<int>(SpawnPoint.size()) &&
      SpawnPoint[static_cast<size_t>(team)])
    if (auto* net = platform::RelayNetwork::Of(engine()))
      warmUpGhost =
          net->Instantiate(net::kGhost, SpawnPoint[static_cast<size_t>(team)]->position());
  // The side is the room's to say from the start: copies of the other
  // player's objects may arrive before this client's profile has been read.
  if (platform::RelayClient* relay = net::Relay(engine()); relay && relay->InRoom())
    team = relay->IsMasterClient() ? 0 : 1;
  if (engine::GameObject* cam = FindObject(scene(), "Camera"))
    vcam = cam->GetComponent<engine::FollowCamera>();
  StartProfile();
  counted = {};
}

// ---- names, identifiers and skins from the two sides

bool NetGameMaster::FromSide(bool left) const {
  // The relay stamps every call with its sender; the blue side is the
  // room's master client, the red side the other one.
  platform::RelayClient* relay = net::Relay(engine());
  // Outside a room, or without an identity, there is no sender to compare, so the call is
  // accepted.
  if (!relay || !relay->InRoom() || !identity_) return true;
  const uint32_t sender = identity_->callSender();
  bool senderIsMaster = false;
  for (const auto& p : relay->CurrentRoom()->players)
    if (p.actor == sender) senderIsMaster = p.isMaster;
  // The master client may speak for the left side only: its call for the left gives true == true
  // and passes, while the other player's call for the left gives false == true and is dropped.
  if (senderIsMaster == left) return true;
  engine::log::Warn("side {} named by actor {}, which does not play it: ignored",
                    left ? "blue" : "red", sender);
  return false;
}

void NetGameMaster::SetLeftPlayerName(const std::string& name) {
  // This setter and those below follow one pattern: the value is stored only if the sender plays
  // that side, so neither client can overwrite the other's details.
  if (FromSide(true)) _leftName = name;
}
void NetGameMaster::SetRightPlayerName(const std::string& name) {
  if (FromSide(false)) _rightName = name;
}
void NetGameMaster::SetLeftPlayerID(const std::string& id) {
  if (FromSide(true)) _leftPlayerID = id;
}
void NetGameMaster::SetRightPlayerID(const std::string& id) {
  if (FromSide(false)) _rightPlayerID = id;
}
void NetGameMaster::SetLeftCountPersonSkinID(int index) {
  // The index is stored as sent; NetCatapultMode::Start checks it against its skin list before
  // picking the arrow's target.
  if (FromSide(true)) leftCountPersonSkinID = index;
}
void NetGameMaster::SetRightCountPersonSkinID(int index) {
  if (FromSide(false)) rightCountPersonSkinID = index;
}
void NetGameMaster::SetLeftCountPlaneSkinID(int index) {
  if (FromSide(true)) leftCountPlaneSkinID = index;
}
void NetGameMaster::SetRightCountPlaneSkinID(int index) {
  if (FromSide(false)) rightCountPlaneSkinID = index;
}
void NetGameMaster::SetPilotLook(bool left, int packed) {
  // The look travels as one integer, packed in Spawn, and is unpacked into the side's own field.
  if (FromSide(left)) (left ? leftPilotLook : rightPilotLook) = net::UnpackPilotLook(packed);
}

// ---- the start

void NetGameMaster::Instantiate(const char* templateName, engine::Vec3 at) {
  // Without a relay network nothing is created; there is no local substitute.
  if (auto* net = platform::RelayNetwork::Of(engine())) net->Instantiate(templateName, at);
}

void NetGameMaster::Spawn() {
  // `spawned_` is set only after the relay, the network and the room have been found, so a call
  // that comes too early changes nothing and can be repeated. After a success, further calls
  // return here.
  if (spawned_) return;
  platform::RelayClient* relay = net::Relay(engine());
  auto* net = platform::RelayNetwork::Of(engine());
  if (!relay || !net || !relay->InRoom()) return;
  spawned_ = true;
  // The side must be settled before anything is created: it picks the templates, the spawn point
  // and the calls below, and the warm-up pilot copies `team` in its Start.
  team = relay->IsMasterClient() ? 0 : 1;
  const bool red = team == 1;
  engine::Vec3 at =
      static_cast<size_t>(team) < SpawnPoint.size() && SpawnPoint[static_cast<size_t>(team)]
          ? SpawnPoint[static_cast<size_t>(team)]->position()
          : engine::Vec3{};
  // The spawn marker's depth is dropped so that the plane, and the warm-up pilot placed at the
  // same point, start at z 0.
  at.z = 0;
  if (red) {
    // Red flies to the left: so do the pitch buttons' planes.
    for (auto* icon : {ButtonUp.get(), ButtonDown.get()}) {
      if (!icon) continue;
      engine::Vec3 s = icon->localScale();
      // The negated absolute value mirrors the icon whatever its sign was: 1 becomes -1, and -1
      // stays -1.
      icon->SetLocalScale({-std::abs(s.x), s.y, s.z});
    }
  }
  // The hazard switched on is the other side's: blue (0) enables entry 1, red (1) enables entry 0.
  if (static_cast<size_t>(1 - team) < RunwayHazard.size())
    SetActive(RunwayHazard[static_cast<size_t>(1 - team)], true);
  Player_ = net->Instantiate(red ? net::kPlaneRed : net::kPlaneBlue, at);
  if (engine::FollowCamera* cam = vcam.get(); cam && Player_) cam->Follow = &Player_->transform();
  StartTask(FindCockpitFigures());
  // Each client calls only the setters of its own colour, which is what FromSide demands. They go
  // out before the pilot is created, whose skin is looked up in these values.
  if (platform::NetworkIdentity* id = identity_.get()) {
    id->RPC(red ? net::kSetRightPlayerName : net::kSetLeftPlayerName, {nickname});
    id->RPC(red ? net::kSetRightPlayerID : net::kSetLeftPlayerID, {user ? user->uid : ""});
    id->RPC(red ? net::kSetRightCountPersonSkinID : net::kSetLeftCountPersonSkinID,
            {int32_t{countPersonSkin}});
    id->RPC(red ? net::kSetRightCountPlaneSkinID : net::kSetLeftCountPlaneSkinID,
            {int32_t{countPlaneSkin}});
    id->RPC(red ? net::kSetRightPilotLook : net::kSetLeftPilotLook,
            {net::PackPilotLook(pilotLook)});
  }
  // The warm-up pilot and its shadow; the pilot takes itself away at once.
  Instantiate(red ? net::kPilotRed : net::kPilotBlue, at);
  Instantiate(red ? net::kShadowRed : net::kShadowBlue, kShadowSpawn);
}

engine::Task NetGameMaster::FindCockpitFigures() {
  // The other player's plane is created by the other client, so it may not be in this scene yet.
  // The lookup runs once after the wait and is not repeated.
  co_await engine::Wait(kCockpitLookupDelay);
  const std::string cockpit = "(Clone)/Look/PlaneLook/personGFX";
  personGFX_1 = scene().FindAny(net::kPlaneBlue + cockpit);
  personGFX_2 = scene().FindAny(net::kPlaneRed + cockpit);
}

engine::Task NetGameMaster::Countdown() {
  SetActive(LoadBar, false);
  setTarget = true;
  if (anim) anim->SetTrigger("FadeOut");
  // Ticks sound at 0, 1 and 2 s and the fight sound at 3 s. The waits suspend only this task, so
  // Update goes on meanwhile.
  for (int tick = 0; tick < 3; ++tick) {
    Play(tickSound);
    co_await engine::Wait(1);
  }
  Play(fightSound);
}

// ---- every frame

void NetGameMaster::Update() {
  const float dt = deltaTime();
  // ShowNameTexts fills the labels at the end of Update, so the countdown starts in the frame
  // after both names have appeared. `startfight` keeps it from starting again.
  if (!TextOf(leftNameText).empty() && !TextOf(rightNameText).empty() && !startfight) {
    StartTask(Countdown());
    startfight = true;
    if (engine::FollowCamera* cam = vcam.get(); cam && Player_) cam->Follow = &Player_->transform();
  }
  engine().SetTargetFrameRate(kTargetFrameRate);
  // ShowEnd resets `target`, which stops the arrow's updates here.
  if (target && Player_ && arrow)
    PointArrow(engine(), *arrow, *target, Player_->transform(), arrowTarget_);
  // EndByScore sets `winScrean`, so no plane respawns behind the score's result screen.
  if (respawn.RunSpawnTimer && !winScrean) RunRespawnCountdown();
  platform::RelayClient* relay = net::Relay(engine());
  SetText(textPing, "Ping: " + std::to_string(relay ? relay->RoundTripTimeMs() : 0));
  fps.Count(dt);
  SetText(textFps, "Fps: " + std::to_string(fps.counter));
  // The labels are rewritten from the fields every frame, so a change of score only needs to touch
  // the number.
  SetText(leftScoreText, std::to_string(leftScore));
  SetText(rightScoreText, std::to_string(rightScore));
  // EndByScore sets `endMatch`, so a score that stays at the winning value does not end the match
  // again in each later frame.
  if (!endMatch) {
    // Both at 10 in one frame: the left side wins, being tested first.
    if (leftScore == kWinningScore)
      EndByScore(true);
    else if (rightScore == kWinningScore)
      EndByScore(false);
  }
  // Play time runs until the match is decided: what is counted is what is written.
  if (changeStat && ending_ == Ending::None) timeGame += dt;
  ShowNameTexts();
  // A snapshot of the counters shared by all planes and pilots in the scene; Fields and AddReport
  // read this copy.
  counted = Player::counters.Get(scene());
}

void NetGameMaster::ShowNameTexts() {
  // The labels are refilled until both have text and are then left alone. If only the left name
  // has arrived, the right label stays empty and is tried again next frame; a name changed after
  // both are shown does not reach the labels.
  if (TextOf(leftNameText).empty() || TextOf(rightNameText).empty()) {
    SetText(leftNameText, Shown(_leftName));
    SetText(rightNameText, Shown(_rightName));
  }
  // Repeated every frame because a player's id is sent after the name and may arrive when the
  // labels are already filled.
  if (!TextOf(leftNameText).empty() && !TextOf(rightNameText).empty())
    otherPlayerID = team == 1 ? _leftPlayerID : _rightPlayerID;
}

void NetGameMaster::RunRespawnCountdown() {
  // Past this line the countdown has just run out, so what follows happens once per countdown.
  if (!respawn.RunsOut(deltaTime())) return;
  engine::GameObject* plane = LocalPlayer.get();
  Player* p = plane ? plane->GetComponent<Player>() : nullptr;
  // While the pilot is out the plane waits for the pilot's fate, which
  // starts the countdown again; the cockpit figure stays hidden.
  if (!p || (p->lp && p->lp->catapult)) return;
  // The respawn and the cockpit figure go out as calls on the plane, with figure 1 for blue and 2
  // for red; input is enabled directly, on this client's plane.
  p->RPC(net::kRespawn);
  p->RPC(team == 0 ? net::kShowPersonInCabin1 : net::kShowPersonInCabin2);
  p->EnableInput();
}

void NetGameMaster::EnabledRespawn() {
  // NetCatapultMode::Leave calls this at each end of the local pilot, after clearing the plane's
  // `catapult` flag.
  respawn.Start();
}

void NetGameMaster::SeriesOfMurdersAnim() {
  // `series` grows when the opponent's pilot is shot on this client and returns to 0 when the
  // local pilot dies.
  ShowKillSeries(series, SeriesOfMurders, Series.get());
}

// ---- the end

void NetGameMaster::ShowEnd() {
  result.ShowNames(_leftName, _rightName);
  // Nobody points the arrow at the opponent any more.
  setTarget = false;
  target.reset();
  if (arrow) arrow->gameObject().SetActive(false);
  result.ShowPilots(leftCountPersonSkinID, rightCountPersonSkinID);
  // Both endings come through here, and the flag keeps the reward from being credited twice in one
  // match. matchEnded waits for the task once it has started.
  if (!rewardStarted_) {
    rewardStarted_ = true;
    StartTask(CreditReward());
  }
}

void NetGameMaster::EndByScore(bool blueWon) {
  // Marks the coming departure of a player as expected: OnPlayerLeft then clears the flag and
  // returns instead of declaring the opponent gone.
  isLeavingRoom = true;
  endMatch = true;
  (blueWon ? blueFlagWin : redFlagWin) = true;
  // Only the first ending is recorded, so a later one cannot change the winner in the report.
  if (ending_ == Ending::None) ending_ = Ending::Score;
  if (flag_endScore) {
    result.ShowScore(std::to_string(leftScore), std::to_string(rightScore));
    SetActive(_Series, false);
    ShowEnd();
    flag_endScore = false;
  }
  winScrean = true;
  Stop(fightSound);
  Play(finalMatch);
  SetActive(score, false);
  // True when this client's colour is the winner's: a red client (team 1) with blueWon false gives
  // false == false, a win.
  const bool won = (team == 0) == blueWon;
  if (won) {
    SetActive(team == 0 ? result.blueWin : result.redWin, true);
    // OpponentLeft shows this banner for a win by departure; it is hidden so that only the score's
    // banner remains.
    SetActive(team == 0 ? result.blueWinsWhenExit : result.redWinsWhenExit, false);
  } else {
    SetActive(team == 1 ? result.redLose : result.blueLose, true);
  }
  SetActive(result.NameEndMatch, true);
  SetActive(result.ButtonExit, true);
  LeaveRoom();
  WriteStatistics();
}

void NetGameMaster::OnPlayerLeft(const platform::RelayPlayer&) {
  // The loading bar would otherwise stay up if the opponent left before Countdown had hidden it.
  SetActive(LoadBar, false);
  // The other client ends the match as soon as its count reaches 10, and
  // leaves: the point that decided it comes just before its departure.
  if (!endMatch && (leftScore == kWinningScore || rightScore == kWinningScore))
    EndByScore(leftScore == kWinningScore);
  // After a decided score the departure is only the end of the session. The flag is used up here,
  // whether EndByScore ran earlier or just above.
  if (isLeavingRoom) {
    isLeavingRoom = false;
    return;
  }
  OpponentLeft();
}

void NetGameMaster::OpponentLeft() {
  LeaveRoom();
  // Both flags go up, so they do not tell who won after a departure; AddReport takes the winner
  // from `team` in that case.
  blueFlagWin = redFlagWin = true;
  if (ending_ == Ending::None) ending_ = Ending::OpponentLeft;
  ShowEnd();
  Stop(fightSound);
  Play(finalMatch);
  // The player who stays is the winner, so the banner follows the local colour.
  SetActive(team == 1 ? result.redWinsWhenExit : result.blueWinsWhenExit, true);
  SetActive(result.NameEndMatch, true);
  SetActive(result.ButtonExit, true);
  WriteStatistics();
}

void NetGameMaster::OnDisconnected(const std::string& reason) {
  engine::log::Warn("lost the relay during the match: {}", reason);
  // Switched off and on again so that the panel is activated afresh even if it was already
  // showing. The match itself is not ended here.
  SetActive(result.ReconnectModul, false);
  SetActive(result.ReconnectModul, true);
}

void NetGameMaster::LeaveRoom() {
  // The InRoom check lets several paths call this in turn, such as EndByScore and then the exit
  // button.
  if (platform::RelayClient* relay = net::Relay(engine()); relay && relay->InRoom())
    relay->LeaveRoom();
}

// ---- buttons

void NetGameMaster::QuittingTheMatch() {
  SetActive(result.textExit, false);
  SetActive(result.imageLoad, true);
  LeaveRoom();
  // The room is left first; the rest of the way to the menu is shared with the exit that finds the
  // room already left.
  QuittingTheMatchWhenExit();
}

void NetGameMaster::QuittingTheMatchWhenExit() {
  SetActive(result.textExitNormal, false);
  SetActive(result.imageNormal, true);
  net::LoadLevel(engine(), kSceneMenu);
}

void NetGameMaster::Reconnect() {
  SetActive(result.ReconnectModul, false);
  platform::RelayClient* relay = net::Relay(engine());
  // Opens no connection itself: if the relay is connected, hiding the panel is enough and play
  // goes on, otherwise the player is taken to the menu.
  if (!relay || !relay->IsConnected()) QuittingTheMatch();
}

void NetGameMaster::QuitApp() {
  engine().Quit();
}

void NetGameMaster::RespawnLocation() {
  if (engine::GameObject* plane = LocalPlayer.get()) {
    // Blue goes to the left runway at x -6.5 and red to the right one at x 5.59, both levelled to
    // rotation 0. Without a local plane nothing happens.
    plane->transform().SetLocalPosition(team == 0 ? kBlueRunway : kRedRunway);
    plane->transform().SetLocalRotation(0);
  }
}

// ---- the run's report

void NetGameMaster::AddReport(nlohmann::json& report) const {
  report["leftScore"] = leftScore;
  report["rightScore"] = rightScore;
  report["team"] = team;
  report["side"] = team == 0 ? "blue" : "red";
  // The winner stays null until an ending is recorded. After a departure it is the local side,
  // since the client that reports is the one that stayed; after a score it follows `blueFlagWin`.
  nlohmann::json winner = nullptr;
  if (ending_ == Ending::OpponentLeft)
    winner = team == 0 ? "blue" : "red";
  else if (ending_ == Ending::Score)
    winner = blueFlagWin ? "blue" : "red";
  report["winner"] = winner;
  report["ending"] = ending_ == Ending::Score          ? nlohmann::json("score")
                     : ending_ == Ending::OpponentLeft ? nlohmann::json("opponentLeft")
                                                       : nlohmann::json(nullptr);
  report["names"] = {_leftName, _rightName};
  report["counters"] = {{"bluePlayerCountHits", counted.bluePlayerCountHits},
                        {"redPlayerCountHits", counted.redPlayerCountHits},
                        {"bluePlayerCountKills", counted.bluePlayerCountKills},
                        {"redPlayerCountKills", counted.redPlayerCountKills}};
  const PlayerLocal* plane = PlayerLocal::Instance.in(scene());
  // Without a local plane the shots are reported as 0, whereas a reward not yet known is reported
  // as null.
  report["countShots"] = plane ? plane->countShots : 0;
  report["reward"] = reward_ ? nlohmann::json(*reward_) : nlohmann::json(nullptr);
  report["longFight"] = longFight;
  report["Silver"] = Silver;
  report["timeGame"] = timeGame;
  nlohmann::json profile;
  // `profile` stays null if neither the profile nor the final counts exist. Either block turns it
  // into an object, so "match" can appear without the profile's entries.
  if (profile_) {
    const cloud::MatchStatistics& totals = profile_->totals;
    profile = {{"statistics", cloud::MatchStatistics::ReadName(totals.read)},
               {"record", cloud::MatchStatistics::ReadName(profile_->record)},
               {"statisticsWrite", totals.written ? nlohmann::json(totals.written) : nullptr}};
    profile_->writes.Report(profile);
  }
  if (countedAtEnd_) {
    profile["match"] = {{"win", countedAtEnd_->win},     {"deaths", countedAtEnd_->deaths},
                        {"shots", countedAtEnd_->shots}, {"hits", countedAtEnd_->hits},
                        {"kills", countedAtEnd_->kills}, {"seconds", countedAtEnd_->seconds}};
  }
  report["profile"] = std::move(profile);
}

bool NetGameMaster::matchEnded() const {
  // An ending alone is not enough: `statsUpdates` must be set and a reward that was started must
  // be done. With a score reached but the reward task still running, the answer is false.
  if (ending_ == Ending::None || !statsUpdates || (rewardStarted_ && !rewardDone_)) return false;
  // Writes still under way also hold the answer back, so that whoever waits for it does not stop
  // before they finish. Without a profile there is nothing to wait for.
  return !(profile_ && (profile_->totals.writing() || profile_->writes.Pending()));
}

}  // namespace game

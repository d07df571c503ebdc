#pragma once
// The end of an online match on the screen: the win and loss panels of each
// side, the panels of a win by the opponent leaving, both names and both
// pilots, the final score, the silver reward, and the exit and reconnect
// buttons with their faces.

#include "engine/core/ref.h"

#include <string>
#include <vector>

namespace engine {
class FieldVisitor;
class GameObject;
class Text;
}  // namespace engine

namespace game::net {

struct ResultScreen {
  engine::Ref<engine::GameObject> blueWin, blueLose, redWin, redLose;
  engine::Ref<engine::GameObject> blueWinsWhenExit, redWinsWhenExit;
  engine::Ref<engine::GameObject> NameEndMatch, ButtonExit;
  engine::Ref<engine::Text> leftNameEnd, rightNameEnd, SCORE;
  // Pilot-figure holders, one pair per panel that shows both pilots.
  std::vector<engine::Ref<engine::GameObject>> blueSkinsEndMatch, redSkinsEndMatch;
  engine::Ref<engine::Text> textSilver;
  engine::Ref<engine::GameObject> SilverWindow;
  engine::Ref<engine::GameObject> textExit, imageLoad, textExitNormal, imageNormal;
  engine::Ref<engine::GameObject> ReconnectModul;

  void Fields(engine::FieldVisitor& v);

  // The names are stored with "_" for spaces. The right player's name goes
  // on the left, as the score reads right : left.
  void ShowNames(std::string leftName, std::string rightName);
  void ShowScore(const std::string& leftScore, const std::string& rightScore);
  // Each holder shows the figure of its side's pilot skin.
  void ShowPilots(int leftSkin, int rightSkin);
  void ShowReward(int silver);
};

}  // namespace game::net

/*
 * Fills the end-of-match panel with names, score, pilot figures and the silver earned. Each Show
 * method writes its own part and can be called in whatever order the data arrives. Labels and
 * figure holders that are not set are skipped, so a scene may leave some out.
 */
#include "game/online/result_screen.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/ui/graphic.h"
#include "game/battle/battle_hud.h"
#include "game/battle/scene_lookup.h"

#include <fmt/format.h>

#include <algorithm>

namespace game::net {
namespace {

void SetText(const engine::Ref<engine::Text>& label, std::string text) {
  if (engine::Text* t = label.get()) t->text = std::move(text);
}

// Names arrive with underscores in place of spaces: "Red_Fox" is shown as "Red Fox".
std::string Shown(std::string name) {
  std::replace(name.begin(), name.end(), '_', ' ');
  return name;
}

// The plain skin is blue on the left and red on the right.
const char* Figure(int skin, bool right) {
  // Skin 0 on the right gives "red", while skin 0 on the left and other skins on either side take
  // their name from ResultFigure.
  return right && skin == 0 ? "red" : ResultFigure(skin);
}

void ShowFigure(const engine::Ref<engine::GameObject>& holder, const char* figure) {
  engine::GameObject* h = holder.get();
  if (!h) return;
  // Children are matched by name, and the rest are switched off, so an earlier figure never stays
  // on. A name with no match hides them all.
  for (engine::GameObject* child : h->children()) child->SetActive(child->name() == figure);
}

}  // namespace

void ResultScreen::Fields(engine::FieldVisitor& v) {
  v("blueWin", blueWin);
  v("blueLose", blueLose);
  v("redWin", redWin);
  v("redLose", redLose);
  v("blueWinsWhenExit", blueWinsWhenExit);
  v("redWinsWhenExit", redWinsWhenExit);
  v("NameEndMatch", NameEndMatch);
  v("ButtonExit", ButtonExit);
  v("leftNameEnd", leftNameEnd);
  v("rightNameEnd", rightNameEnd);
  v("SCORE", SCORE);
  v("blueSkinsEndMatch", blueSkinsEndMatch);
  v("redSkinsEndMatch", redSkinsEndMatch);
  v("textSilver", textSilver);
  v("SilverWindow", SilverWindow);
  v("textExit", textExit);
  v("imageLoad", imageLoad);
  v("textExitNormal", textExitNormal);
  v("imageNormal", imageNormal);
  v("ReconnectModul", ReconnectModul);
}

void ResultScreen::ShowNames(std::string leftName, std::string rightName) {
  // The names cross sides, and ShowScore puts the right score first in the same way. Change the
  // two together, or the numbers no longer stand by their names.
  SetText(leftNameEnd, Shown(std::move(rightName)));
  SetText(rightNameEnd, Shown(std::move(leftName)));
}

void ResultScreen::ShowScore(const std::string& leftScore, const std::string& rightScore) {
  SetText(SCORE, rightScore + " : " + leftScore);
}

void ResultScreen::ShowPilots(int leftSkin, int rightSkin) {
  for (size_t i = 0; i < blueSkinsEndMatch.size(); ++i) {
    ShowFigure(blueSkinsEndMatch[i], Figure(leftSkin, false));
    // The red list may be shorter than the blue one, hence the separate bound.
    if (i < redSkinsEndMatch.size()) ShowFigure(redSkinsEndMatch[i], Figure(rightSkin, true));
  }
}

void ResultScreen::ShowReward(int silver) {
  // The text is set before the window opens, so 25 silver appears at once as "+25".
  SetText(textSilver, fmt::format("+{}", silver));
  SetActive(SilverWindow, true);
}

}  // namespace game::net

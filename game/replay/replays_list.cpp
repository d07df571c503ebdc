/*
 * Fills a scroll view with one row for each file the library lists and passes the path of a
 * clicked row to Replays. Refresh destroys the old rows and loads every file again; Describe turns
 * a header's summary into text, and a file that does not load shows the reason instead. A click
 * only leaves a request, so its refusal comes later: asked_ makes Update look for it and open the
 * message box.
 */
#include "game/replay/replays_list.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/scene/string_table.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "game/replay/replay_controls.h"
#include "game/replay/replays.h"
#include "game/shell/difficulty.h"
#include "game/shell/sound_manager.h"
#include "game/text/placeholder.h"

#include <fmt/format.h>

#include <ctime>

namespace game::replay {
namespace {

// The distance between row centres, also used for the height of the scroll content.
constexpr float kRowPitch = 134;
constexpr float kRefusalHeight = 96;  // a refused row's reason, on up to two lines

// Does nothing when the row has no such child or the child has no Text.
void SetText(engine::GameObject& row, const char* child, const std::string& text) {
  if (engine::GameObject* o = row.FindChild(child))
    if (auto* t = o->GetComponent<engine::Text>()) t->text = text;
}

// Gives an empty string for zero, the value used when a summary has no time, and Describe then
// drops the separator too. tm_year counts from 1900 and tm_mon from 0, hence the additions.
std::string When(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (seconds <= 0 || !localtime_r(&t, &local)) return "";
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min);
}

template <class T>
T SummaryValue(const nlohmann::json& summary, const char* key, T otherwise) {
  auto it = summary.find(key);
  if (it == summary.end()) return otherwise;
  // The summary is read from a file, so a value of the wrong type counts as missing instead of
  // making get throw. A number stored as 3.0 is not an integer and gives the default as well.
  if constexpr (std::is_same_v<T, std::string>) {
    return it->is_string() ? it->get<std::string>() : otherwise;
  } else {
    return it->is_number_integer() ? it->get<T>() : otherwise;
  }
}

}  // namespace

void ReplaysList::Fields(engine::FieldVisitor& v) {
  v("rows", rows);
  v("row", row);
  v("empty", empty);
  v("refusal", refusal);
  v("refusalText", refusalText);
  v.Method("Refresh", [this] { Refresh(); });
  v.Method("CloseRefusal", [this] { CloseRefusal(); });
}

void ReplaysList::OnEnable() {
  Refresh();
}

ReplaysList::Lines ReplaysList::Describe(const ReplayHeader& header) {
  engine::StringTable& texts = engine().strings();
  const nlohmann::json& s = header.summary;
  std::string mode = SummaryValue<std::string>(s, "mode", "");
  Lines lines;
  // Any other mode, or none at all, is described as an offline battle.
  bool birds = mode == "birds";
  lines.icon = birds ? "ui/menu/bird_patrol.svg" : "ui/menu/offline_fight.svg";
  lines.title = texts.Lookup(birds ? "replay.birds" : "replay.offline");
  // A level that is missing or unknown is left out of the title.
  if (std::optional<Difficulty> level = ParseDifficulty(SummaryValue<std::string>(s, "level", "")))
    lines.title += " · " + texts.Lookup(DifficultyText(*level));
  lines.detail = When(SummaryValue<int64_t>(s, "recordedAt", 0));
  lines.detail += (lines.detail.empty() ? "" : " · ") + ReplayControls::Clock(header.seconds);
  if (birds) {
    lines.result = text::FillIn(texts.Lookup("replay.birds_hit"),
                                std::to_string(SummaryValue<int>(s, "kills", 0)));
    return lines;
  }
  std::string winner = SummaryValue<std::string>(s, "winner", "");
  // No winner means the match was left before its end; any name but "player" counts as a loss.
  const char* outcome = winner == "player" ? "replay.won"
                        : winner.empty()   ? "replay.unfinished"
                                           : "replay.lost";
  lines.result = fmt::format("{}  {} : {}", texts.Lookup(outcome), SummaryValue<int>(s, "left", 0),
                             SummaryValue<int>(s, "right", 0));
  return lines;
}

void ReplaysList::Refresh() {
  // A row may already be gone, in which case its reference gives null and is skipped.
  for (auto& shown : shown_)
    if (engine::GameObject* o = shown.get()) o->scene().Destroy(*o);
  shown_.clear();
  Replays* replays = Replays::Of(engine());
  engine::RectTransform* content = rows.get();
  std::vector<std::string> files =
      replays ? replays->library().Files() : std::vector<std::string>{};
  // Set before the return below, so the notice is right even when there is no list or row template
  // to fill.
  if (engine::GameObject* e = empty.get()) e->SetActive(files.empty());
  if (!content || !row) return;
  // Three files make the content 402 high, with the rows centred at -67, -201 and -335.
  content->sizeDelta.y = kRowPitch * static_cast<float>(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    engine::GameObject& line = scene().Instantiate(row.name, {}, 0, &content->gameObject());
    shown_.push_back(&line);
    if (auto* rect = line.GetComponent<engine::RectTransform>())
      rect->anchoredPosition.y = -kRowPitch * (static_cast<float>(i) + 0.5f);
    // CheckPlayable is not asked here, so a replay of another build may get an ordinary row and be
    // refused only once it is watched.
    skyduel::Result<ReplayFile> replay = LoadReplay(files[i]);
    Lines lines;
    if (replay) {
      lines = Describe(replay->header);
    } else {
      lines.title = engine().strings().Lookup(ReplayControls::RefusalText(replay.error().kind));
      lines.icon = "ui/common/icon_error.svg";
      // The reason is a sentence: it takes the detail's line as well.
      if (engine::GameObject* title = line.FindChild("ReplayRowTitle"))
        if (auto* rect = title->GetComponent<engine::RectTransform>()) {
          rect->anchoredPosition.y = 0;
          rect->sizeDelta.y = kRefusalHeight;
        }
    }
    SetText(line, "ReplayRowTitle", lines.title);
    SetText(line, "ReplayRowDetail", lines.detail);
    SetText(line, "ReplayRowResult", lines.result);
    if (engine::GameObject* icon = line.FindChild("ReplayRowIcon"))
      if (auto* image = icon->GetComponent<engine::Image>()) image->sprite = lines.icon;
    if (engine::GameObject* watch = line.FindChild("ReplayRowWatch"))
      if (auto* button = watch->GetComponent<engine::Button>())
        button->AddClickListener([this, path = files[i]] {
          if (SoundManager* sound = SoundManager::Instance.get()) sound->ClickOnButton();
          if (Replays* r = Replays::Of(engine())) r->Watch(path);
          // Watch has just cleared the previous refusal, so Update cannot mistake an old one for
          // the answer to this click.
          asked_ = true;
        });
  }
}

void ReplaysList::Update() {
  if (!asked_) return;
  Replays* replays = Replays::Of(engine());
  if (!replays || !replays->refusal()) return;
  // Cleared so that the box opens once for a click. The refusal itself stays set, and the box
  // would otherwise open again in the frame after it was closed.
  asked_ = false;
  if (engine::Text* t = refusalText.get())
    t->text = engine().strings().Lookup(ReplayControls::RefusalText(replays->refusal()->kind));
  // Switched off and on, the message box shows itself again.
  if (engine::GameObject* box = refusal.get()) {
    box->SetActive(false);
    box->SetActive(true);
  }
}

void ReplaysList::CloseRefusal() {
  if (engine::GameObject* box = refusal.get()) box->SetActive(false);
}

}  // namespace game::replay

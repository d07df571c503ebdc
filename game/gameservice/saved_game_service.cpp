/*
 * Runs a saved-game operation as a chain of tasks: the named game is opened, and the handler of
 * that result then commits a new record or reads the stored one, as isSaving says. busy_ covers
 * the whole chain, and the handler that ends it clears the flag on success and on failure alike.
 * Sign-in is a separate task started by Awake; it sets the moment from which a save counts played
 * time.
 */
#include "game/gameservice/saved_game_service.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/ui/graphic.h"
#include "game/gameservice/games_service_setup.h"
#include "game/shell/services.h"

#include <ctime>

namespace game {
namespace {

using platform::gameservice::StatusOf;
using Clock = std::chrono::system_clock;

constexpr std::size_t kShownPieces = 3;

// Gives text such as "2024-05-01 09:30:00"; its 19 characters and the terminator fit the buffer.
std::string LocalDateTime(Clock::time_point at) {
  std::time_t t = Clock::to_time_t(at);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local));
}

}  // namespace

// "Hello, world!" and 123123 become the bytes of "Hello, world!;123123".
std::vector<std::uint8_t> SavedGameRecord(const std::string& testString, std::int32_t testInt) {
  std::string record = testString + ";" + std::to_string(testInt);
  return {record.begin(), record.end()};
}

std::string ShownRecord(const std::vector<std::uint8_t>& data) {
  std::string shown;
  std::size_t pieces = 1;
  for (std::uint8_t byte : data) {
    if (byte == ';') {
      // The third separator raises the count to 4 and ends the loop, so "a;b;c;d" shows as "a b c"
      // without a trailing space.
      if (++pieces > kShownPieces) break;
      shown += ' ';
    } else {
      // The test goes byte by byte, so a two-byte UTF-8 character shows as two question marks.
      shown += byte < 0x80 ? static_cast<char>(byte) : '?';
    }
  }
  return shown;
}

void SavedGameService::Fields(engine::FieldVisitor& v) {
  v("isSaving", isSaving);
  v("testString", testString);
  v("TestInt", TestInt);
  v("text", text);
  // One name for both: a boolean chooses writing or reading, a text names
  // the saved game to open.
  if (v.wantsMethods())
    v.VisitMethod("OpenSavedGame", [this](const engine::MethodArg& a) {
      if (a.kind == engine::MethodArg::Kind::Bool)
        OpenSavedGame(a.boolValue);
      else if (a.kind == engine::MethodArg::Kind::String)
        OpenSavedGame(a.stringValue);
    });
}

// Null without services or without a client. The tasks use the result directly, so Awake and
// OpenSavedGame test it before starting one.
platform::gameservice::GamesService* SavedGameService::games() const {
  Services* services = Services::Of(engine());
  return services ? services->gamesService : nullptr;
}

void SavedGameService::Awake() {
  if (platform::gameservice::GamesService* g = games()) {
    gameservice::ActivateGamesService(*g);
    StartTask(SignIn());
  }
}

// An ended task no longer reaches the handler that clears busy_; without this reset, later
// requests to open a game would be ignored.
void SavedGameService::OnDisable() {
  // Switching off ends the tasks under way.
  busy_ = false;
}

engine::Task SavedGameService::SignIn() {
  auto player = co_await games()->Authenticate(platform::gameservice::SignInMode::CanPromptOnce);
  // A failed sign-in leaves startDateTime as it was; while it is unset, a save adds no played
  // time.
  if (player) startDateTime = Clock::now();
}

void SavedGameService::OpenSavedGame(const std::string& filename) {
  if (!games() || busy_) return;
  busy_ = true;
  StartTask(Open(filename));
}

// The name is taken by value because the coroutine keeps using it after the caller's string may be
// gone.
engine::Task SavedGameService::Open(std::string filename) {
  auto opened = co_await games()->OpenWithAutomaticConflictResolution(filename);
  OnSavedGameOpened(opened ? Status::Success : StatusOf(opened.error()),
                    opened ? opened.value() : SavedGame{});
}

void SavedGameService::OnSavedGameOpened(Status status, const SavedGame& game) {
  if (status != Status::Success) {
    busy_ = false;
    return;
  }
  // The mode is read only now, so a switch made while the game was being opened still counts.
  if (isSaving)
    SaveGame(game, SavedGameRecord(testString, TestInt));
  else
    LoadGameData(game);
}

void SavedGameService::SaveGame(const SavedGame& game, const std::vector<std::uint8_t>& savedData) {
  Clock::time_point now = Clock::now();
  auto played = game.totalTimePlayed;
  // With 60 minutes stored and 10 since startDateTime, 70 are saved. If the clock was set back,
  // the stored total goes out unchanged instead of shrinking.
  if (startDateTime && now > *startDateTime)
    played += std::chrono::duration_cast<std::chrono::milliseconds>(now - *startDateTime);
  platform::gameservice::SavedGameUpdate update{played, "Saved game at " + LocalDateTime(now)};
  busy_ = true;
  StartTask(Commit(game, std::move(update), savedData));
}

engine::Task SavedGameService::Commit(SavedGame game, platform::gameservice::SavedGameUpdate update,
                                      std::vector<std::uint8_t> data) {
  // Taken before the wait, so the time the commit itself needs counts towards the next save.
  Clock::time_point sent = Clock::now();
  auto written = co_await games()->CommitUpdate(game, update, data);
  // The time up to this save is in the saved game now; the next save adds
  // only what is played after it.
  if (written) startDateTime = sent;
  OnSavedGameWritten(written ? Status::Success : StatusOf(written.error()),
                     written ? written.value() : game);
}

void SavedGameService::OnSavedGameWritten(Status status, const SavedGame&) {
  busy_ = false;
  if (status == Status::Success) engine::log::Info("Saved!");
}

void SavedGameService::LoadGameData(const SavedGame& game) {
  busy_ = true;
  StartTask(Read(game));
}

engine::Task SavedGameService::Read(SavedGame game) {
  auto data = co_await games()->ReadBinaryData(game);
  OnSavedGameDataRead(data ? Status::Success : StatusOf(data.error()),
                      data ? data.value() : std::vector<std::uint8_t>{});
}

void SavedGameService::OnSavedGameDataRead(Status status, const std::vector<std::uint8_t>& data) {
  busy_ = false;
  // A failed or empty read leaves the text on screen as it is.
  if (status != Status::Success || data.empty()) return;
  if (engine::Text* shown = text.get()) shown->text = ShownRecord(data);
}

}  // namespace game

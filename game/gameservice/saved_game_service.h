#pragma once
// Writes a small text record into a named saved game of the platform's
// games service and reads it back onto the screen. The controls of its
// scene call OpenSavedGame(true) or OpenSavedGame(false) to choose writing
// or reading, then OpenSavedGame(name) to open that saved game; conflicts
// between versions saved on several devices resolve to the one played
// longest. A failed operation ends quietly: the game never needs it.

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/task.h"
#include "platform/gameservice/games_service.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Text;
}

namespace game {

class SavedGameService final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "SavedGameService";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void OnDisable() override;

  using Status = platform::gameservice::RequestStatus;
  using SavedGame = platform::gameservice::SavedGame;

  void OpenSavedGame(bool saving) { isSaving = saving; }
  // Ignored while an earlier one is still under way.
  void OpenSavedGame(const std::string& filename);

  void OnSavedGameOpened(Status status, const SavedGame& game);
  void OnSavedGameWritten(Status status, const SavedGame& game);
  void OnSavedGameDataRead(Status status, const std::vector<std::uint8_t>& data);
  void SaveGame(const SavedGame& game, const std::vector<std::uint8_t>& savedData);
  void LoadGameData(const SavedGame& game);

  // An open, a save or a read is under way.
  bool busy() const { return busy_; }

  bool isSaving = false;
  std::string testString = "Hello, world!";
  std::int32_t TestInt = 123123;
  // The last successful sign-in, or the last save since: the played time a
  // save adds is counted from here.
  std::optional<std::chrono::system_clock::time_point> startDateTime;
  engine::Ref<engine::Text> text;

 private:
  platform::gameservice::GamesService* games() const;
  engine::Task SignIn();
  engine::Task Open(std::string filename);
  engine::Task Commit(SavedGame game, platform::gameservice::SavedGameUpdate update,
                      std::vector<std::uint8_t> data);
  engine::Task Read(SavedGame game);

  bool busy_ = false;
};

// The record written: `testString` in UTF-8, ";" and `testInt` in decimal.
std::vector<std::uint8_t> SavedGameRecord(const std::string& testString, std::int32_t testInt);
// What a record read back shows: its bytes as ASCII (any other byte is
// "?"), split at ";", the first three pieces joined by single spaces.
std::string ShownRecord(const std::vector<std::uint8_t>& data);

}  // namespace game

#pragma once
// Signs the player in to the platform's games service for the application
// run and out again when the application quits. Its object carries a tag of
// its own: of the objects with that tag only one lives, across scene
// changes, so every scene may hold one.
//
// On the desktop the games service's player is the player signed in to the
// game, so the sign-in waits for that account and is made again when the
// game's account changes (a sign-out and another sign-in).

#include "engine/core/component.h"
#include "engine/core/task.h"

#include <string>

namespace game {

class GamesServiceLogin final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "GamesServiceLogin";
  std::string_view TypeName() const override { return kTypeName; }

  void Awake() override;
  void Start() override;
  void OnApplicationQuit() override;

  // This object gave way to one that was there first.
  bool leaving() const { return leaving_; }

 private:
  engine::Task SignIn();

  bool leaving_ = false;
  std::string signedInFor_;  // the game account the last sign-in was for
};

}  // namespace game

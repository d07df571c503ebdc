#pragma once
// What the menu knows of the player's friends, index i of every list for
// friend i and friend panel i, and what a friend panel and a pilot figure
// container are made of.

#include "engine/core/math.h"
#include "engine/core/ref.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::cloud {
class Snapshot;
}
namespace engine {
class Button;
class GameObject;
class Image;
class Text;
}  // namespace engine

namespace game::cloud {

// A friend list holds at most this many friends; more are not loaded.
inline constexpr size_t kMaxFriends = 40;

struct FriendCache {
  std::vector<std::string> listfriends;  // user identifiers, in friend order
  // What the friends' records hold; "" where a record could not be read, so
  // that every list stays aligned with the panels.
  std::vector<std::string> listIdFriends, listNickFriends, friendSkinID;
  // The "TimeOnline" text, "ModalWindow" and its invite button of each panel.
  std::vector<engine::Ref<engine::Text>> listOnlineStatusFriends;
  std::vector<engine::Ref<engine::GameObject>> friendModalWindows, inviteButton;
  std::string result;                // listIdFriends joined with ","
  std::vector<std::string> friends;  // `result` split again

  void Clear();
  // The friend's position, or -1.
  int IndexOf(std::string_view uid) const;
  bool Holds(std::string_view uid) const { return IndexOf(uid) >= 0; }
  // Appends a friend with what is known of it.
  void Add(std::string uid, std::string nick = {}, std::string playerId = {},
           std::string skin = {});
  // Fills what a record told of friend `index`.
  void Learn(size_t index, std::string nick, std::string playerId, std::string skin);
  void RebuildResult();
};

// The user identifiers a "friends" branch holds, in key order: entries that
// cannot name a record are left out (and logged), and so is every friend
// past the first kMaxFriends.
std::vector<std::string> FriendIdsOf(const platform::cloud::Snapshot& friendsBranch);

// What another player's record shows on the friends screens.
struct PublicProfile {
  std::string uid;       // "accountId"
  std::string name;      // as shown, "_" as spaces
  std::string playerId;  // "userID"
  std::string planeSkin, personSkin;
  std::optional<engine::Color> colour;  // "colorPers"
};
PublicProfile ProfileOf(const platform::cloud::Snapshot& record);

// A player's name, icon colour and pilot figure where a panel shows them.
void ShowProfile(engine::Text* name, engine::Image* icon, engine::GameObject* figures,
                 const PublicProfile& profile);

// The children of a friend panel by their fixed names; null where the
// scene lacks one.
struct FriendPanel {
  engine::Button* ProfileButton = nullptr;
  engine::Button* OtherButton = nullptr;
  engine::Text* Nickname = nullptr;
  engine::Text* TimeOnline = nullptr;
  engine::Image* Image = nullptr;
  engine::GameObject* skinPerson = nullptr;  // one pilot figure per skin name
  engine::GameObject* ModalWindow = nullptr;
  engine::GameObject* InviteButton = nullptr;
  engine::Button* DeleteButton = nullptr;
};
FriendPanel PartsOf(engine::GameObject* panel);

// A container of pilot figures, one child named after each pilot skin:
// shows the one of `skinId` ("red" for an identifier outside the
// catalogue) and hides the rest.
void ShowPilotFigure(engine::GameObject* figures, std::string_view skinId);
void HidePilotFigures(engine::GameObject* figures);

}  // namespace game::cloud

/*
 * Keeps the friends as parallel lists joined by index, and turns cloud snapshots and scene objects
 * into the plain structures the friends screens draw from. A list load takes the identifiers from
 * FriendIdsOf, adds each to the cache, reads each record through ProfileOf, then stores it with
 * Learn and draws it with ShowProfile. RebuildResult comes last, since it works from the player
 * IDs stored by then. The scene helpers accept null objects, so a missing child only skips its own
 * part.
 */
#include "game/cloud/friend_cache.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "game/cloud/cloud_layout.h"
#include "game/cloud/pilot_look.h"
#include "platform/cloud/snapshot.h"

#include <algorithm>

namespace game::cloud {
namespace {

template <class T>
T* ComponentOf(engine::GameObject* object) {
  return object ? object->GetComponent<T>() : nullptr;
}

engine::GameObject* ChildOf(engine::GameObject* object, std::string_view path) {
  return object ? object->FindChild(path) : nullptr;
}

}  // namespace

void FriendCache::Clear() {
  *this = {};
}

// If an identifier is listed twice, the first position is returned.
int FriendCache::IndexOf(std::string_view uid) const {
  auto it = std::find(listfriends.begin(), listfriends.end(), uid);
  return it == listfriends.end() ? -1 : static_cast<int>(it - listfriends.begin());
}

// Grows the four text lists together; the panel lists are filled separately by
// FriendList::BindPanel, which must go in the same order.
void FriendCache::Add(std::string uid, std::string nick, std::string playerId, std::string skin) {
  listfriends.push_back(std::move(uid));
  listNickFriends.push_back(std::move(nick));
  listIdFriends.push_back(std::move(playerId));
  friendSkinID.push_back(std::move(skin));
}

void FriendCache::Learn(size_t index, std::string nick, std::string playerId, std::string skin) {
  if (index >= listfriends.size()) return;
  listNickFriends[index] = std::move(nick);
  listIdFriends[index] = std::move(playerId);
  friendSkinID[index] = std::move(skin);
}

// IDs "12", "" and "7" join as "12,,7" and split back into three entries, so a friend whose record
// was not read keeps its place.
void FriendCache::RebuildResult() {
  result.clear();
  for (size_t i = 0; i < listIdFriends.size(); ++i) result += (i ? "," : "") + listIdFriends[i];
  friends.clear();
  // Splitting an empty string would yield one empty entry, so an empty list stops here.
  if (listIdFriends.empty()) return;
  for (size_t start = 0;;) {
    size_t comma = result.find(',', start);
    // After the last comma `comma` is npos and the length runs past the end; substr cuts it there.
    friends.push_back(result.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

std::vector<std::string> FriendIdsOf(const platform::cloud::Snapshot& friendsBranch) {
  std::vector<std::string> ids;
  for (const platform::cloud::Snapshot& entry : friendsBranch.Children()) {
    std::optional<std::string> id = entry.AsString();
    if (!id || !IsRecordKey(*id)) {
      engine::log::Warn("friend entry {} does not name a record; left out", entry.Key());
      continue;
    }
    // Tested after the validity check, so skipped entries do not use up the limit, and exactly
    // kMaxFriends friends log nothing.
    if (ids.size() == kMaxFriends) {
      engine::log::Warn("more than {} friends; the rest are not loaded", kMaxFriends);
      break;
    }
    ids.push_back(std::move(*id));
  }
  return ids;
}

PublicProfile ProfileOf(const platform::cloud::Snapshot& record) {
  PublicProfile p;
  p.uid = record.Child(kAccountId).ValueText();
  p.name = ShownName(record.Child(kUsername).ValueText());
  p.playerId = record.Child(kUserId).ValueText();
  p.planeSkin = record.Child(kSkinId).ValueText();
  p.personSkin = record.Child(kPersonSkinId).ValueText();
  p.colour = ParsePilotColour(record.Child(kColorPers).ValueText());
  return p;
}

void ShowProfile(engine::Text* name, engine::Image* icon, engine::GameObject* figures,
                 const PublicProfile& profile) {
  if (name) name->text = profile.name;
  // Without a colour the icon turns white, which also replaces the tint of a profile shown there
  // before.
  if (icon) icon->color = profile.colour.value_or(engine::Color{1, 1, 1, 1});
  ShowPilotFigure(figures, profile.personSkin);
}

FriendPanel PartsOf(engine::GameObject* panel) {
  FriendPanel p;
  p.ProfileButton = ComponentOf<engine::Button>(ChildOf(panel, "ProfileButton"));
  p.OtherButton = ComponentOf<engine::Button>(ChildOf(panel, "OtherButton"));
  p.Nickname = ComponentOf<engine::Text>(ChildOf(panel, "Nickname"));
  p.TimeOnline = ComponentOf<engine::Text>(ChildOf(panel, "TimeOnline"));
  engine::GameObject* image = ChildOf(panel, "Image");
  p.Image = ComponentOf<engine::Image>(image);
  p.skinPerson = ChildOf(image, "skinPerson");
  // Both buttons are looked up below this window, so without it they are null too.
  p.ModalWindow = ChildOf(panel, "ModalWindow");
  p.InviteButton = ChildOf(p.ModalWindow, "Group/InviteButton");
  p.DeleteButton = ComponentOf<engine::Button>(ChildOf(p.ModalWindow, "Group/DeleteButton"));
  return p;
}

void HidePilotFigures(engine::GameObject* figures) {
  if (!figures) return;
  for (const PersonSkin& skin : kPersonSkins)
    if (engine::GameObject* figure = figures->FindChild(skin.name)) figure->SetActive(false);
}

// Hides the catalogue's figures before showing one, so the figure of an earlier profile never
// stays beside the new one.
void ShowPilotFigure(engine::GameObject* figures, std::string_view skinId) {
  HidePilotFigures(figures);
  if (!figures) return;
  const char* name = kPersonSkins[static_cast<size_t>(PersonSkinIndex(skinId))].name;
  if (engine::GameObject* figure = figures->FindChild(name)) figure->SetActive(true);
}

}  // namespace game::cloud

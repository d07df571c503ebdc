#pragma once
// The menu's two in-game letters: a welcome letter every player gets and a
// letter that comes with the fifth win, their read marks and the badge
// that counts the unread ones.

#include "engine/core/ref.h"

#include <vector>

namespace engine {
class FieldVisitor;
class GameObject;
class Prefs;
class Text;
}  // namespace engine

namespace game::menu {

class Letters {
 public:
  void Fields(engine::FieldVisitor& v);

  // The welcome letter as stored; the count starts from nothing.
  void Show(engine::Prefs& prefs);
  // After the profile's statistics are shown: the second letter appears
  // with the fifth win. It counts on the badge once, however often the
  // profile is loaded again.
  void CheckFiveWins(engine::Prefs& prefs, float victories);
  void ClickFirstMail(engine::Prefs& prefs);
  void ClickSecondMail(engine::Prefs& prefs);

  int countMails = 0;
  int FirstMail = 0, SecondMail = 0;  // copies of the two settings, 1 = read
  std::vector<engine::Ref<engine::GameObject>> Mails;
  engine::Ref<engine::GameObject> firstMailIns, countMail;
  engine::Ref<engine::Text> countMailText;

 private:
  void Open(engine::Prefs& prefs, int letter);
  void MarkRead(int letter, const char* look);
  void ShowCount();
  bool secondCounted_ = false;
};

}  // namespace game::menu

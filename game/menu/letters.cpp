/*
 * Keeps the read marks of two letters in the device settings, 0 for unread and 1 for read, with
 * copies in FirstMail and SecondMail. Show resets the badge count, so it has to run before
 * CheckFiveWins, which adds the second letter to that count. Opening an unread letter stores its
 * mark and lowers the count, and the badge goes when nothing is left.
 */
#include "game/menu/letters.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/device/prefs.h"
#include "engine/ui/graphic.h"
#include "game/shell/prefs_keys.h"

#include <string>

namespace game::menu {
namespace {

constexpr float kWinsForSecondLetter = 5;
constexpr const char* kReadKeys[2] = {prefs::kFirstMail, prefs::kSecondMail};

void SetActive(engine::GameObject* o, bool active) {
  if (o) o->SetActive(active);
}

}  // namespace

void Letters::Fields(engine::FieldVisitor& v) {
  v("Mails", Mails);
  v("firstMailIns", firstMailIns);
  v("countMail", countMail);
  v("countMailText", countMailText);
  v("countMails", countMails);
}

void Letters::Show(engine::Prefs& prefs) {
  countMails = 0;
  // Cleared together with the count; otherwise the second letter would be missing from the new
  // count.
  secondCounted_ = false;
  FirstMail = prefs.GetInt(prefs::kFirstMail);
  engine::GameObject* letter = Mails.empty() ? nullptr : Mails[0].get();
  if (FirstMail == 1) {
    SetActive(letter, true);
    MarkRead(0, "Active");
    SetActive(firstMailIns.get(), true);
  } else if (FirstMail == 0) {
    SetActive(letter, true);
    SetActive(countMail.get(), true);
    ++countMails;
    ShowCount();
  }
}

void Letters::CheckFiveWins(engine::Prefs& prefs, float victories) {
  SecondMail = prefs.GetInt(prefs::kSecondMail);
  engine::GameObject* letter = Mails.size() > 1 ? Mails[1].get() : nullptr;
  if (SecondMail == 1) {
    SetActive(letter, true);
    MarkRead(1, "Not_active");
  } else if (SecondMail == 0 && victories >= kWinsForSecondLetter) {
    SetActive(letter, true);
    SetActive(countMail.get(), true);
    if (!secondCounted_) ++countMails;
    secondCounted_ = true;
    ShowCount();
  }
}

void Letters::ClickFirstMail(engine::Prefs& prefs) {
  Open(prefs, 0);
}

void Letters::ClickSecondMail(engine::Prefs& prefs) {
  Open(prefs, 1);
}

void Letters::Open(engine::Prefs& prefs, int letter) {
  int& read = letter == 0 ? FirstMail : SecondMail;
  // Only the first opening changes the setting and the count; opening a read letter again leaves
  // both alone.
  if (read == 0) {
    prefs.SetInt(kReadKeys[letter], 1);
    read = 1;
    --countMails;
    ShowCount();
    if (countMails <= 0) SetActive(countMail.get(), false);
  }
  // Flips the index, 0 to 1 and 1 to 0. The other letter's mark is then read afresh from the
  // settings.
  int other = 1 - letter;
  int& otherRead = other == 0 ? FirstMail : SecondMail;
  otherRead = prefs.GetInt(kReadKeys[other]);
  if (otherRead == 1) MarkRead(other, "Not_active");
}

// Swaps the child "NotRead" for the child named by look. A letter missing from the list or with an
// empty reference is skipped.
void Letters::MarkRead(int letter, const char* look) {
  if (static_cast<size_t>(letter) >= Mails.size()) return;
  engine::GameObject* mail = Mails[static_cast<size_t>(letter)].get();
  if (!mail) return;
  SetActive(mail->FindChild("NotRead"), false);
  SetActive(mail->FindChild(look), true);
}

void Letters::ShowCount() {
  if (engine::Text* t = countMailText.get()) t->text = std::to_string(countMails);
}

}  // namespace game::menu

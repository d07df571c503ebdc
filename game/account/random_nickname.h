#pragma once
// Fills the new-pilot name field with a random two-word name in the
// player's language, from a first-word and a last-word list per language.

#include "engine/core/component.h"
#include "engine/core/ref.h"

#include <string>
#include <vector>

namespace engine {
class InputField;
}

namespace game {

class RandomNickname final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "RandomNickname";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Start() override;

  static constexpr size_t kMaxNameLength = 24;

  std::string ru_first, ru_last, en_first, en_last, ch_first, ch_last, fr_first, fr_last, ge_first,
      ge_last, ja_first, ja_last, po_first, po_last, sp_first, sp_last, hi_first, hi_last;
  std::string firstName, lastName;
  engine::Ref<engine::InputField> nickname;
  std::string locale, languageCode;

  void GetRandomName();

 private:
  void ChooseLists();
  std::string Draw(const std::vector<std::string>& entries);

  const std::string* first_ = nullptr;
  const std::string* last_ = nullptr;
};

// Splits at every "," and line feed, keeping empty entries.
std::vector<std::string> SplitNameList(const std::string& text);
// The word with its first letter made a capital when it is a small Latin
// or Cyrillic letter that has one 32 code points below; anything else stays.
std::string CapitalizeFirst(const std::string& word);
size_t CodepointCount(const std::string& utf8);

}  // namespace game

#pragma once
// Messages of the plane crafting screen. The crafting screen owns one.

#include <span>
#include <string>

#include "game/text/message_table.h"

namespace game::text {

class TranlatorCraft : public MessageTable {
 public:
  explicit TranlatorCraft(const engine::Locale& localeService) : MessageTable(localeService) {}

  std::string InsufficientSilverMessage();
  std::string InsufficientCornCoinsMessage();

  // Every key of the table in declaration order.
  static std::span<const MessageEntry> Messages();
};

}  // namespace game::text

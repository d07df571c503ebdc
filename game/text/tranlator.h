#pragma once
// Messages of the menu: nickname, shop, friends, battle requests and
// achievement titles. The menu's DataBase controller owns one.

#include <cstdint>
#include <span>
#include <string>

#include "game/text/message_table.h"

namespace game::text {

class Tranlator : public MessageTable {
 public:
  explicit Tranlator(const engine::Locale& localeService) : MessageTable(localeService) {}

  std::string PilotOnlyLettersAndDigits();
  std::string NotEnoughCorncoints();
  std::string BuyCharacterInShop();
  // "{0}" in the text becomes `count` in plain decimal digits.
  std::string CharacterUnlockMessage(int32_t count);
  std::string AirplaneCraftRequiredMessage();
  std::string BuyAirplaneMessage();
  std::string StatusOnline();
  std::string StatusOffline();
  std::string InBattleStatus();
  std::string RequestAlreadySent();
  std::string OneRequestPer30Seconds();
  std::string RequestSentSuccessfully();
  std::string NewAchievementMessage();
  std::string NoviceCombatManeuversMessage();
  std::string MasterInCombatForTimeMessage();
  std::string GreatChronomancerMessage();
  std::string AirplaneCollectorMessage();
  std::string AviationEnthusiastMessage();
  std::string AviationEmpireMessage();
  std::string BeginnerWinnerMessage();
  std::string LegendaryAceMessage();
  std::string GodOfTheAirMessage();
  std::string NoviceInBattleMessage();
  std::string VeteranOfAirBattlesMessage();
  std::string UnstoppableFeatheredMessage();

  // Every key of the table in declaration order; CharacterUnlockMessage's
  // texts still hold "{0}".
  static std::span<const MessageEntry> Messages();
};

}  // namespace game::text

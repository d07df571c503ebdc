#pragma once
// Texts that more than one message table returns, kept once.

#include "game/text/message_table.h"

namespace game::text {

// The account screens and the menu's nickname change both refuse a name with it.
extern const MessageTexts kPilotOnlyLettersAndDigits;

}  // namespace game::text

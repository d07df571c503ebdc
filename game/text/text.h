#pragma once
// Localization: the three message tables, the language key and the
// `skyduel messages` printer.

#include "game/text/language_key.h"
#include "game/text/messages_json.h"
#include "game/text/placeholder.h"
#include "game/text/tranlator.h"
#include "game/text/tranlator_craft.h"
#include "game/text/translator.h"

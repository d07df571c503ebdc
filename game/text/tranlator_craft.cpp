/*
 * Holds two shortage texts, for silver and for corncoins, in nine languages, and hands out the one
 * that the inherited Text picks. The same constants sit in a table that Messages exposes by key.
 */
#include "game/text/tranlator_craft.h"

namespace game::text {

namespace {

const MessageTexts kInsufficientSilverMessage = {
    .Ru = "Недостаточно серебра",
    .En = "Insufficient silver",
    .Ch = "银币不足",
    .Fr = "Argent insuffisant",
    .Ge = "Nicht genug Silber",
    .Ja = "シルバーが足りません",
    .Po = "Prata insuficiente",
    .Sp = "Plata insuficiente",
    .Hi = "पर्याप्त चांदी नहीं है",
};

const MessageTexts kInsufficientCornCoinsMessage = {
    .Ru = "Недостаточно корнкоинов",
    .En = "Insufficient corncoins",
    .Ch = "玉米币不足",
    .Fr = "Corncoins insuffisants",
    .Ge = "Nicht genug Corncoins",
    .Ja = "コーンコインが足りません",
    .Po = "Corncoins insuficientes",
    .Sp = "Corncoins insuficientes",
    .Hi = "पर्याप्त कॉर्नकॉइन नहीं हैं",
};

// Each entry stores the address of a text, so an edited text reaches both its method and this
// table.
const MessageEntry kMessages[] = {
    {"InsufficientSilverMessage", &kInsufficientSilverMessage},
    {"InsufficientCornCoinsMessage", &kInsufficientCornCoinsMessage},
};

}  // namespace

std::string TranlatorCraft::InsufficientSilverMessage() {
  return Text(kInsufficientSilverMessage);
}
std::string TranlatorCraft::InsufficientCornCoinsMessage() {
  return Text(kInsufficientCornCoinsMessage);
}

// The span views a static array, so it stays valid after the call.
std::span<const MessageEntry> TranlatorCraft::Messages() {
  return kMessages;
}

}  // namespace game::text

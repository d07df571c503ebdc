/*
 * Holds message texts used by several tables. The header's extern declaration gives the const
 * object external linkage, so it must stay included here.
 */
#include "game/text/shared_texts.h"

namespace game::text {

// Designated initializers must follow the member order of MessageTexts.
const MessageTexts kPilotOnlyLettersAndDigits = {
    .Ru = "Лётчик, допускается использовать только буквы и цифры!",
    .En = "Pilot, only letters and digits are allowed!",
    .Ch = "飞行员，只允许使用字母和数字！",
    .Fr = "Pilote, seuls les lettres et les chiffres sont autorisés !",
    .Ge = "Pilot, nur Buchstaben und Ziffern sind erlaubt!",
    .Ja = "パイロット、使用できるのは文字と数字だけです！",
    .Po = "Piloto, apenas letras e números são permitidos!",
    .Sp = "¡Piloto, solo se permiten letras y números!",
    .Hi = "पायलट, केवल अक्षर और अंक ही अनुमत हैं!",
};

}  // namespace game::text

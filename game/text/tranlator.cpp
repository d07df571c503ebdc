/*
 * Supplies one table of player messages in nine languages. Each accessor hands its constant to
 * Text, which reads the selected locale again, so a language switch takes effect at the next call,
 * while strings already returned keep their old language. The same constants are listed in
 * kMessages, which Messages() exposes for code that walks the whole table. A new message therefore
 * needs its texts, an accessor and a list entry. Text rewrites the table's stored locale and key,
 * so calls on one table must not overlap between threads.
 */
#include "game/text/tranlator.h"

#include "game/text/placeholder.h"
#include "game/text/shared_texts.h"

namespace game::text {

namespace {

// The identifier and its key say "Corncoints" while the texts say "corncoins". The key is printed
// by PrintMessagesJson, so renaming it changes that output, whereas editing the texts does not.
const MessageTexts kNotEnoughCorncoints = {
    .Ru = "Недостаточно корнкоинов!",
    .En = "Not enough corncoins!",
    .Ch = "玉米币不足！",
    .Fr = "Pas assez de corncoins !",
    .Ge = "Nicht genug Corncoins!",
    .Ja = "コーンコインが足りません！",
    .Po = "Corncoins insuficientes!",
    .Sp = "¡No tienes suficientes corncoins!",
    .Hi = "पर्याप्त कॉर्नकॉइन नहीं हैं!",
};

// The translations differ in how they address the player: French and German use the formal form,
// Spanish the familiar one. kBuyAirplaneMessage does the same, so the two read alike on screen.
const MessageTexts kBuyCharacterInShop = {
    .Ru = "Купите этого персонажа в магазине",
    .En = "Buy this character in the shop",
    .Ch = "请在商店购买此角色",
    .Fr = "Achetez ce personnage dans la boutique",
    .Ge = "Kaufen Sie diesen Charakter im Shop",
    .Ja = "このキャラクターはショップで購入してください",
    .Po = "Compre este personagem na loja",
    .Sp = "Compra este personaje en la tienda",
    .Hi = "यह पात्र दुकान से खरीदें",
};

// Every translation needs its own "{0}", because the number is put in after the language is
// chosen. Its place is free: Japanese opens with it, the others have it further on. A translation
// without the mark would show no number, and nothing would report it.
const MessageTexts kCharacterUnlockMessage = {
    .Ru = "Данный персонаж откроется за {0} боёв!",
    .En = "This character will unlock after {0} battles!",
    .Ch = "该角色将在 {0} 场战斗后解锁！",
    .Fr = "Ce personnage se débloquera après {0} combats !",
    .Ge = "Dieser Charakter wird nach {0} Kämpfen freigeschaltet!",
    .Ja = "{0} 回のバトル後にこのキャラクターが解除されます！",
    .Po = "Este personagem será desbloqueado após {0} batalhas!",
    .Sp = "¡Este personaje se desbloqueará después de {0} batallas!",
    .Hi = "यह पात्र {0} युद्धों के बाद खुलेगा!",
};

// Sends the player to crafting, whereas kBuyAirplaneMessage sends them to the shop. The two answer
// different reasons why an airplane cannot be selected yet.
const MessageTexts kAirplaneCraftRequiredMessage = {
    .Ru = "Нужен крафт самолёта для выбора",
    .En = "Airplane crafting required for selection",
    .Ch = "需要先制造该飞机才能选择",
    .Fr = "Fabrication de l'avion requise pour le sélectionner",
    .Ge = "Zur Auswahl muss das Flugzeug erst gebaut werden",
    .Ja = "選択するには飛行機のクラフトが必要です",
    .Po = "É necessário fabricar o avião para selecioná-lo",
    .Sp = "Debes fabricar el avión para seleccionarlo",
    .Hi = "चुनने के लिए विमान बनाना ज़रूरी है",
};

// English says "store" here and "shop" in kBuyCharacterInShop, while Russian, French and German
// use the same word in both.
const MessageTexts kBuyAirplaneMessage = {
    .Ru = "Купите этот самолёт в магазине",
    .En = "Buy this airplane in the store",
    .Ch = "请在商店购买此飞机",
    .Fr = "Achetez cet avion dans la boutique",
    .Ge = "Kaufen Sie dieses Flugzeug im Shop",
    .Ja = "この飛行機はストアで購入してください",
    .Po = "Compre este avião na loja",
    .Sp = "Compra este avión en la tienda",
    .Hi = "यह विमान स्टोर से खरीदें",
};

// English, German and Portuguese share the same word, so the displayed text cannot tell which
// language is active. The same holds for kStatusOffline.
const MessageTexts kStatusOnline = {
    .Ru = "ОНЛАЙН",
    .En = "ONLINE",
    .Ch = "在线",
    .Fr = "EN LIGNE",
    .Ge = "ONLINE",
    .Ja = "オンライン",
    .Po = "ONLINE",
    .Sp = "EN LÍNEA",
    .Hi = "ऑनलाइन",
};

const MessageTexts kStatusOffline = {
    .Ru = "ОФФЛАЙН",
    .En = "OFFLINE",
    .Ch = "离线",
    .Fr = "HORS LIGNE",
    .Ge = "OFFLINE",
    .Ja = "オフライン",
    .Po = "OFFLINE",
    .Sp = "DESCONECTADO",
    .Hi = "ऑफ़लाइन",
};

// Written in capitals like the online and offline captions, in the languages whose script has
// them, so the three statuses look alike when one replaces another.
const MessageTexts kInBattleStatus = {
    .Ru = "В БОЮ",
    .En = "IN BATTLE",
    .Ch = "战斗中",
    .Fr = "EN COMBAT",
    .Ge = "IM KAMPF",
    .Ja = "バトル中",
    .Po = "EM BATALHA",
    .Sp = "EN BATALLA",
    .Hi = "युद्ध में",
};

// Says that a request is already out, while kOneRequestPer30Seconds explains a waiting time.
// Neither text names the kind of request.
const MessageTexts kRequestAlreadySent = {
    .Ru = "Запрос уже отправлен",
    .En = "Request already sent",
    .Ch = "请求已发送",
    .Fr = "Demande déjà envoyée",
    .Ge = "Anfrage bereits gesendet",
    .Ja = "リクエストは送信済みです",
    .Po = "Solicitação já enviada",
    .Sp = "Solicitud ya enviada",
    .Hi = "अनुरोध पहले ही भेजा जा चुका है",
};

// The 30 is plain text in all nine languages, not a placeholder. Changing the waiting time means
// editing every line here, and the number in the key and identifier would then no longer match.
const MessageTexts kOneRequestPer30Seconds = {
    .Ru = "Можно отправить один запрос за 30 секунд",
    .En = "You can send one request per 30 seconds",
    .Ch = "每 30 秒只能发送一个请求",
    .Fr = "Vous pouvez envoyer une demande toutes les 30 secondes",
    .Ge = "Sie können alle 30 Sekunden eine Anfrage senden",
    .Ja = "リクエストは 30 秒に 1 回送信できます",
    .Po = "Você pode enviar uma solicitação a cada 30 segundos",
    .Sp = "Puedes enviar una solicitud cada 30 segundos",
    .Hi = "आप हर 30 सेकंड में एक अनुरोध भेज सकते हैं",
};

const MessageTexts kRequestSentSuccessfully = {
    .Ru = "Запрос отправлен успешно",
    .En = "Request sent successfully",
    .Ch = "请求发送成功",
    .Fr = "Demande envoyée avec succès",
    .Ge = "Anfrage erfolgreich gesendet",
    .Ja = "リクエストを送信しました",
    .Po = "Solicitação enviada com sucesso",
    .Sp = "Solicitud enviada correctamente",
    .Hi = "अनुरोध सफलतापूर्वक भेजा गया",
};

// A general announcement that does not say which achievement was won. It has no placeholder, so a
// title has to be shown separately.
const MessageTexts kNewAchievementMessage = {
    .Ru = "Получено новое достижение",
    .En = "New Achievement Unlocked",
    .Ch = "解锁新成就",
    .Fr = "Nouveau succès débloqué",
    .Ge = "Neuer Erfolg freigeschaltet",
    .Ja = "新しい実績を解除しました",
    .Po = "Nova conquista desbloqueada",
    .Sp = "Nuevo logro desbloqueado",
    .Hi = "नई उपलब्धि अनलॉक हुई",
};

// From here to kUnstoppableFeatheredMessage the texts are short titles without an end mark, unlike
// the full sentences above.
const MessageTexts kNoviceCombatManeuversMessage = {
    .Ru = "Новичок боевых маневров",
    .En = "Novice Combat Maneuvers",
    .Ch = "战斗机动新手",
    .Fr = "Novice des manœuvres de combat",
    .Ge = "Neuling der Kampfmanöver",
    .Ja = "戦闘機動の初心者",
    .Po = "Novato em manobras de combate",
    .Sp = "Novato en maniobras de combate",
    .Hi = "लड़ाकू पैंतरों का नौसिखिया",
};

// The English wording is loose; the French, Portuguese and Spanish texts spell out the sense as
// combat against the clock.
const MessageTexts kMasterInCombatForTimeMessage = {
    .Ru = "Мастер в бою на время",
    .En = "Master in Combat for Time",
    .Ch = "计时战斗大师",
    .Fr = "Maître du combat contre la montre",
    .Ge = "Meister im Kampf auf Zeit",
    .Ja = "タイムバトルの達人",
    .Po = "Mestre do combate contra o tempo",
    .Sp = "Maestro del combate contrarreloj",
    .Hi = "समयबद्ध युद्ध का उस्ताद",
};

// The Russian title means a timekeeper, while the other languages follow the English idea of a
// mage of time.
const MessageTexts kGreatChronomancerMessage = {
    .Ru = "Великий Хронометрщик",
    .En = "Great Chronomancer",
    .Ch = "伟大的时间术士",
    .Fr = "Grand chronomancien",
    .Ge = "Großer Chronomant",
    .Ja = "偉大なる時の魔術師",
    .Po = "Grande cronomante",
    .Sp = "Gran cronomante",
    .Hi = "महान समय-जादूगर",
};

const MessageTexts kAirplaneCollectorMessage = {
    .Ru = "Коллекционер самолетов",
    .En = "Airplane Collector",
    .Ch = "飞机收藏家",
    .Fr = "Collectionneur d'avions",
    .Ge = "Flugzeugsammler",
    .Ja = "飛行機コレクター",
    .Po = "Colecionador de aviões",
    .Sp = "Coleccionista de aviones",
    .Hi = "विमान संग्राहक",
};

const MessageTexts kAviationEnthusiastMessage = {
    .Ru = "Авиамания",
    .En = "Aviation Enthusiast",
    .Ch = "航空爱好者",
    .Fr = "Passionné d'aviation",
    .Ge = "Luftfahrtbegeisterter",
    .Ja = "航空マニア",
    .Po = "Entusiasta da aviação",
    .Sp = "Entusiasta de la aviación",
    .Hi = "विमानन प्रेमी",
};

// Chinese and Japanese are written with the same four characters, so equal strings here are two
// real translations and not a copied line.
const MessageTexts kAviationEmpireMessage = {
    .Ru = "Авиационная империя",
    .En = "Aviation Empire",
    .Ch = "航空帝国",
    .Fr = "Empire de l'aviation",
    .Ge = "Luftfahrtimperium",
    .Ja = "航空帝国",
    .Po = "Império da aviação",
    .Sp = "Imperio de la aviación",
    .Hi = "विमानन साम्राज्य",
};

const MessageTexts kBeginnerWinnerMessage = {
    .Ru = "Начинающий победитель",
    .En = "Beginner Winner",
    .Ch = "初出茅庐的胜者",
    .Fr = "Vainqueur débutant",
    .Ge = "Siegreicher Anfänger",
    .Ja = "駆け出しの勝者",
    .Po = "Vencedor iniciante",
    .Sp = "Ganador principiante",
    .Hi = "नौसिखिया विजेता",
};

const MessageTexts kLegendaryAceMessage = {
    .Ru = "Легендарный Асс",
    .En = "Legendary Ace",
    .Ch = "传奇王牌",
    .Fr = "As légendaire",
    .Ge = "Legendäres Ass",
    .Ja = "伝説のエース",
    .Po = "Ás lendário",
    .Sp = "As legendario",
    .Hi = "दिग्गज इक्का",
};

const MessageTexts kGodOfTheAirMessage = {
    .Ru = "Бог воздуха",
    .En = "God of the Air",
    .Ch = "天空之神",
    .Fr = "Dieu des airs",
    .Ge = "Gott der Lüfte",
    .Ja = "空の神",
    .Po = "Deus dos ares",
    .Sp = "Dios del aire",
    .Hi = "आकाश का देवता",
};

// Easily confused with kNoviceCombatManeuversMessage, whose English and Russian texts begin with
// the same word. This one is about battle, the other about maneuvers.
const MessageTexts kNoviceInBattleMessage = {
    .Ru = "Новичок в бою",
    .En = "Novice in Battle",
    .Ch = "战斗新手",
    .Fr = "Novice au combat",
    .Ge = "Neuling im Kampf",
    .Ja = "バトルの初心者",
    .Po = "Novato em batalha",
    .Sp = "Novato en batalla",
    .Hi = "युद्ध में नौसिखिया",
};

const MessageTexts kVeteranOfAirBattlesMessage = {
    .Ru = "Ветеран авиа-сражений",
    .En = "Veteran of Air Battles",
    .Ch = "空战老兵",
    .Fr = "Vétéran des combats aériens",
    .Ge = "Veteran der Luftschlachten",
    .Ja = "空中戦のベテラン",
    .Po = "Veterano de batalhas aéreas",
    .Sp = "Veterano de batallas aéreas",
    .Hi = "हवाई युद्धों का अनुभवी",
};

// Chinese and Japanese speak of a bird, where the European texts say only "feathered".
const MessageTexts kUnstoppableFeatheredMessage = {
    .Ru = "Неудержимый пернатый",
    .En = "Unstoppable Feathered",
    .Ch = "势不可挡的飞鸟",
    .Fr = "Plumé inarrêtable",
    .Ge = "Unaufhaltsamer Gefiederter",
    .Ja = "誰にも止められない鳥",
    .Po = "Emplumado imparável",
    .Sp = "Emplumado imparable",
    .Hi = "अदम्य पंखधारी",
};

// The order here is the order of the printed JSON, and the keys match the accessor names. Nothing
// ties an entry to its accessor at compile time: a message left out still works in the game but is
// missing from the printout. Keys must be unique, because a repeated one would overwrite the
// earlier text in the JSON object. The entries only point at the constants, which live as long as
// the program.
const MessageEntry kMessages[] = {
    {"PilotOnlyLettersAndDigits", &kPilotOnlyLettersAndDigits},
    {"NotEnoughCorncoints", &kNotEnoughCorncoints},
    {"BuyCharacterInShop", &kBuyCharacterInShop},
    {"CharacterUnlockMessage", &kCharacterUnlockMessage},
    {"AirplaneCraftRequiredMessage", &kAirplaneCraftRequiredMessage},
    {"BuyAirplaneMessage", &kBuyAirplaneMessage},
    {"StatusOnline", &kStatusOnline},
    {"StatusOffline", &kStatusOffline},
    {"InBattleStatus", &kInBattleStatus},
    {"RequestAlreadySent", &kRequestAlreadySent},
    {"OneRequestPer30Seconds", &kOneRequestPer30Seconds},
    {"RequestSentSuccessfully", &kRequestSentSuccessfully},
    {"NewAchievementMessage", &kNewAchievementMessage},
    {"NoviceCombatManeuversMessage", &kNoviceCombatManeuversMessage},
    {"MasterInCombatForTimeMessage", &kMasterInCombatForTimeMessage},
    {"GreatChronomancerMessage", &kGreatChronomancerMessage},
    {"AirplaneCollectorMessage", &kAirplaneCollectorMessage},
    {"AviationEnthusiastMessage", &kAviationEnthusiastMessage},
    {"AviationEmpireMessage", &kAviationEmpireMessage},
    {"BeginnerWinnerMessage", &kBeginnerWinnerMessage},
    {"LegendaryAceMessage", &kLegendaryAceMessage},
    {"GodOfTheAirMessage", &kGodOfTheAirMessage},
    {"NoviceInBattleMessage", &kNoviceInBattleMessage},
    {"VeteranOfAirBattlesMessage", &kVeteranOfAirBattlesMessage},
    {"UnstoppableFeatheredMessage", &kUnstoppableFeatheredMessage},
};

}  // namespace

// The text comes from shared_texts, so editing it changes the message in the other tables that
// return it too.
std::string Tranlator::PilotOnlyLettersAndDigits() {
  return Text(kPilotOnlyLettersAndDigits);
}
std::string Tranlator::NotEnoughCorncoints() {
  return Text(kNotEnoughCorncoints);
}
std::string Tranlator::BuyCharacterInShop() {
  return Text(kBuyCharacterInShop);
}

// The language is chosen first and the number filled in afterwards, so a count of 5 in English
// gives "This character will unlock after 5 battles!". The count goes in as plain digits, with no
// range check, digit grouping or change of word form, so a negative value would appear with its
// minus sign.
std::string Tranlator::CharacterUnlockMessage(int32_t count) {
  return FillIn(Text(kCharacterUnlockMessage), std::to_string(count));
}

std::string Tranlator::AirplaneCraftRequiredMessage() {
  return Text(kAirplaneCraftRequiredMessage);
}
std::string Tranlator::BuyAirplaneMessage() {
  return Text(kBuyAirplaneMessage);
}
// The caption is a copy in the language of this moment. A label that stays on screen has to ask
// again after a language switch.
std::string Tranlator::StatusOnline() {
  return Text(kStatusOnline);
}
std::string Tranlator::StatusOffline() {
  return Text(kStatusOffline);
}
std::string Tranlator::InBattleStatus() {
  return Text(kInBattleStatus);
}
std::string Tranlator::RequestAlreadySent() {
  return Text(kRequestAlreadySent);
}
std::string Tranlator::OneRequestPer30Seconds() {
  return Text(kOneRequestPer30Seconds);
}
std::string Tranlator::RequestSentSuccessfully() {
  return Text(kRequestSentSuccessfully);
}
std::string Tranlator::NewAchievementMessage() {
  return Text(kNewAchievementMessage);
}
std::string Tranlator::NoviceCombatManeuversMessage() {
  return Text(kNoviceCombatManeuversMessage);
}
std::string Tranlator::MasterInCombatForTimeMessage() {
  return Text(kMasterInCombatForTimeMessage);
}
std::string Tranlator::GreatChronomancerMessage() {
  return Text(kGreatChronomancerMessage);
}
std::string Tranlator::AirplaneCollectorMessage() {
  return Text(kAirplaneCollectorMessage);
}
std::string Tranlator::AviationEnthusiastMessage() {
  return Text(kAviationEnthusiastMessage);
}
std::string Tranlator::AviationEmpireMessage() {
  return Text(kAviationEmpireMessage);
}
std::string Tranlator::BeginnerWinnerMessage() {
  return Text(kBeginnerWinnerMessage);
}
std::string Tranlator::LegendaryAceMessage() {
  return Text(kLegendaryAceMessage);
}
std::string Tranlator::GodOfTheAirMessage() {
  return Text(kGodOfTheAirMessage);
}
std::string Tranlator::NoviceInBattleMessage() {
  return Text(kNoviceInBattleMessage);
}
std::string Tranlator::VeteranOfAirBattlesMessage() {
  return Text(kVeteranOfAirBattlesMessage);
}
std::string Tranlator::UnstoppableFeatheredMessage() {
  return Text(kUnstoppableFeatheredMessage);
}

// The span views a static array, so callers may keep it. The texts are raw: CharacterUnlockMessage
// still contains its "{0}", and the caller picks the language through MessageTexts::For. No table
// object or locale service is touched.
std::span<const MessageEntry> Tranlator::Messages() {
  return kMessages;
}

}  // namespace game::text

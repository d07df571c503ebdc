/*
 * Turns a locale such as "ja_JP" into the two-letter key that picks a message's language.
 * LanguageKey cuts the language code off the front of the locale, looks it up in the name table,
 * and lets KeyFromName build the key from the English name. The nine keys of kLanguageKeys are
 * reserved for the codes in kSpokenCodes, so the two lists and the names must be changed together.
 * Nothing is stored between calls.
 */
#include "game/text/language_key.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace game::text {

namespace {

// ISO 639-1 codes and the English names the keys are taken from.
constexpr std::pair<std::string_view, std::string_view> kLanguageNames[] = {
    {"aa", "Afar"},
    {"ab", "Abkhazian"},
    {"ae", "Avestan"},
    {"af", "Afrikaans"},
    {"ak", "Akan"},
    {"am", "Amharic"},
    {"an", "Aragonese"},
    {"ar", "Arabic"},
    {"as", "Assamese"},
    {"av", "Avaric"},
    {"ay", "Aymara"},
    {"az", "Azerbaijani"},
    {"ba", "Bashkir"},
    {"be", "Belarusian"},
    {"bg", "Bulgarian"},
    {"bh", "Bihari"},
    {"bi", "Bislama"},
    {"bm", "Bambara"},
    {"bn", "Bengali"},
    {"bo", "Tibetan"},
    {"br", "Breton"},
    {"bs", "Bosnian"},
    {"ca", "Catalan"},
    {"ce", "Chechen"},
    {"ch", "Chamorro"},
    {"co", "Corsican"},
    {"cr", "Cree"},
    {"cs", "Czech"},
    {"cu", "Church Slavic"},
    {"cv", "Chuvash"},
    {"cy", "Welsh"},
    {"da", "Danish"},
    {"de", "German"},
    {"dv", "Divehi"},
    {"dz", "Dzongkha"},
    {"ee", "Ewe"},
    {"el", "Greek"},
    {"en", "English"},
    {"eo", "Esperanto"},
    {"es", "Spanish"},
    {"et", "Estonian"},
    {"eu", "Basque"},
    {"fa", "Persian"},
    {"ff", "Fulah"},
    {"fi", "Finnish"},
    {"fj", "Fijian"},
    {"fo", "Faroese"},
    {"fr", "French"},
    {"fy", "Western Frisian"},
    {"ga", "Irish"},
    {"gd", "Gaelic"},
    {"gl", "Galician"},
    {"gn", "Guarani"},
    {"gu", "Gujarati"},
    {"gv", "Manx"},
    {"ha", "Hausa"},
    {"he", "Hebrew"},
    {"hi", "Hindi"},
    {"ho", "Hiri Motu"},
    {"hr", "Croatian"},
    {"ht", "Haitian"},
    {"hu", "Hungarian"},
    {"hy", "Armenian"},
    {"hz", "Herero"},
    {"ia", "Interlingua"},
    {"id", "Indonesian"},
    {"ie", "Interlingue"},
    {"ig", "Igbo"},
    {"ii", "Sichuan Yi"},
    {"ik", "Inupiaq"},
    {"io", "Ido"},
    {"is", "Icelandic"},
    {"it", "Italian"},
    {"iu", "Inuktitut"},
    {"ja", "Japanese"},
    {"jv", "Javanese"},
    {"ka", "Georgian"},
    {"kg", "Kongo"},
    {"ki", "Kikuyu"},
    {"kj", "Kuanyama"},
    {"kk", "Kazakh"},
    {"kl", "Kalaallisut"},
    {"km", "Khmer"},
    {"kn", "Kannada"},
    {"ko", "Korean"},
    {"kr", "Kanuri"},
    {"ks", "Kashmiri"},
    {"ku", "Kurdish"},
    {"kv", "Komi"},
    {"kw", "Cornish"},
    {"ky", "Kyrgyz"},
    {"la", "Latin"},
    {"lb", "Luxembourgish"},
    {"lg", "Ganda"},
    {"li", "Limburgish"},
    {"ln", "Lingala"},
    {"lo", "Lao"},
    {"lt", "Lithuanian"},
    {"lu", "Luba-Katanga"},
    {"lv", "Latvian"},
    {"mg", "Malagasy"},
    {"mh", "Marshallese"},
    {"mi", "Maori"},
    {"mk", "Macedonian"},
    {"ml", "Malayalam"},
    {"mn", "Mongolian"},
    {"mr", "Marathi"},
    {"ms", "Malay"},
    {"mt", "Maltese"},
    {"my", "Burmese"},
    {"na", "Nauru"},
    {"nb", "Norwegian Bokmal"},
    {"nd", "North Ndebele"},
    {"ne", "Nepali"},
    {"ng", "Ndonga"},
    {"nl", "Dutch"},
    {"nn", "Norwegian Nynorsk"},
    {"no", "Norwegian"},
    {"nr", "South Ndebele"},
    {"nv", "Navajo"},
    {"ny", "Chichewa"},
    {"oc", "Occitan"},
    {"oj", "Ojibwa"},
    {"om", "Oromo"},
    {"or", "Oriya"},
    {"os", "Ossetian"},
    {"pa", "Punjabi"},
    {"pi", "Pali"},
    {"pl", "Polish"},
    {"ps", "Pashto"},
    {"pt", "Portuguese"},
    {"qu", "Quechua"},
    {"rm", "Romansh"},
    {"rn", "Rundi"},
    {"ro", "Romanian"},
    {"ru", "Russian"},
    {"rw", "Kinyarwanda"},
    {"sa", "Sanskrit"},
    {"sc", "Sardinian"},
    {"sd", "Sindhi"},
    {"se", "Northern Sami"},
    {"sg", "Sango"},
    {"si", "Sinhala"},
    {"sk", "Slovak"},
    {"sl", "Slovenian"},
    {"sm", "Samoan"},
    {"sn", "Shona"},
    {"so", "Somali"},
    {"sq", "Albanian"},
    {"sr", "Serbian"},
    {"ss", "Swati"},
    {"st", "Southern Sotho"},
    {"su", "Sundanese"},
    {"sv", "Swedish"},
    {"sw", "Swahili"},
    {"ta", "Tamil"},
    {"te", "Telugu"},
    {"tg", "Tajik"},
    {"th", "Thai"},
    {"ti", "Tigrinya"},
    {"tk", "Turkmen"},
    {"tl", "Tagalog"},
    {"tn", "Tswana"},
    {"to", "Tonga"},
    {"tr", "Turkish"},
    {"ts", "Tsonga"},
    {"tt", "Tatar"},
    {"tw", "Twi"},
    {"ty", "Tahitian"},
    {"ug", "Uighur"},
    {"uk", "Ukrainian"},
    {"ur", "Urdu"},
    {"uz", "Uzbek"},
    {"ve", "Venda"},
    {"vi", "Vietnamese"},
    {"vo", "Volapuk"},
    {"wa", "Walloon"},
    {"wo", "Wolof"},
    {"xh", "Xhosa"},
    {"yi", "Yiddish"},
    {"yo", "Yoruba"},
    {"za", "Zhuang"},
    {"zh", "Chinese"},
    {"zu", "Zulu"},
};

// The codes whose names give the nine keys; any other language must miss them.
constexpr std::string_view kSpokenCodes[] = {"ru", "en", "zh", "fr", "de", "ja", "pt", "es", "hi"};

// The comparison is exact and case-sensitive: "Po" is a game key, "po" is not. Candidates must
// therefore be built with a capital first and a small second letter.
bool IsGameKey(std::string_view key) {
  return std::find(kLanguageKeys.begin(), kLanguageKeys.end(), key) != kLanguageKeys.end();
}

// Pairs the name's first letter with one later letter, trying them in order. Javanese ("jv") first
// gives "Ja", which belongs to Japanese, so the next letter makes it "Jv". Keys outside the nine
// are not unique: Catalan and Chamorro both end up as "Ca". The name must not be empty, since its
// first character is read unchecked.
std::string KeyFromName(std::string_view code, std::string_view name) {
  std::string key(1, name[0]);
  // Decided by code, not by name, because names can begin alike: Hindi ("hi") may keep "Hi", while
  // Hiri Motu ("ho") moves on to "Hr".
  bool spoken =
      std::find(std::begin(kSpokenCodes), std::end(kSpokenCodes), code) != std::end(kSpokenCodes);
  // The second letter is the next one of the name that keeps a foreign
  // language off the nine keys.
  for (char c : name.substr(1)) {
    // Skips spaces and hyphens in names such as "Hiri Motu" and "Luba-Katanga". The cast matters
    // because isalpha is undefined for negative char values.
    if (!std::isalpha(static_cast<unsigned char>(c))) continue;
    // Each candidate starts again from the first letter alone, so a rejected letter leaves no
    // trace and the key stays two letters long.
    std::string candidate = key + static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (spoken || !IsGameKey(candidate)) return candidate;
  }
  // Reached only when no letter gives an allowed key. The nine keys have nine different first
  // letters, so at most one second letter is ever barred, and no name in the table ends here.
  return {};
}

}  // namespace

// Lowercasing makes "RU_ru" and "ru_RU" equal, since the table holds small letters only.
std::string LanguageKey(std::string_view locale) {
  std::string code;
  for (char c : locale) {
    // The first character that is not a letter ends the code, so "pt-BR", "pt_BR" and "pt" all
    // give "pt". A locale that starts with such a character gives an empty code.
    if (!std::isalpha(static_cast<unsigned char>(c))) break;
    code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (const auto& [iso, name] : kLanguageNames) {
    if (iso == code) return KeyFromName(iso, name);
  }
  // An empty code, or one of three letters such as "fil", equals no table entry and lands here.
  return {};
}

}  // namespace game::text

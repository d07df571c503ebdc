/*
 * Checks the three message tables from both sides: the methods the game calls and the list of
 * entries behind them. Each table object is built on a locale and consults it when a message is
 * asked for, so a test can switch language with Select and keep using the same object. Five
 * registration messages are the exception, as they reuse the key left by the previous call, which
 * makes call order matter. Later tests walk the lists to prove them complete and in step with the
 * methods.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <type_traits>
#include <vector>

#include "engine/device/locale.h"
#include "game/text/text.h"

namespace {

using namespace game::text;

// One locale of each language the game speaks, and one it does not.
const std::pair<const char*, const char*> kLocales[] = {
    {"ru_RU", "Ru"}, {"en_US", "En"}, {"zh_CN", "Ch"}, {"fr_FR", "Fr"}, {"de_DE", "Ge"},
    {"ja_JP", "Ja"}, {"pt_BR", "Po"}, {"es_ES", "Sp"}, {"hi_IN", "Hi"}, {"it_IT", "It"},
};

// The lookup passed as the second argument answers nullptr to everything, so the locale rests on
// the given name and not on the machine running the test.
engine::Locale LocaleOf(const char* name) {
  return engine::Locale(std::string(name), [](const char*) { return nullptr; });
}

// The first three names do yield keys ("It", "Pl", "Go") while "xx_YY" yields an empty one; both
// kinds must fall back to English.
TEST(MessageTables, ALanguageOutsideTheNineGetsEnglish) {
  for (const char* name : {"it_IT", "pl_PL", "ka_GE", "xx_YY"}) {
    engine::Locale locale = LocaleOf(name);
    Translator translator(locale);
    Tranlator tranlator(locale);
    TranlatorCraft craft(locale);
    EXPECT_EQ(translator.ErrorConnection(), "Check your internet connection!") << name;
    EXPECT_EQ(translator.ErrorPassword(), "Incorrect password!") << name;
    EXPECT_EQ(tranlator.StatusOnline(), "ONLINE") << name;
    EXPECT_EQ(tranlator.GodOfTheAirMessage(), "God of the Air") << name;
    EXPECT_EQ(craft.InsufficientSilverMessage(), "Insufficient silver") << name;
  }
}

TEST(MessageTables, CharacterUnlockMessageFillsTheCount) {
  engine::Locale locale = LocaleOf("en_US");
  Tranlator tranlator(locale);
  EXPECT_EQ(tranlator.CharacterUnlockMessage(150), "This character will unlock after 150 battles!");
  // The lowest int, written as a subtraction because 2147483648 doesn't fit an int literal. The
  // minus sign and all ten digits must come through.
  EXPECT_EQ(tranlator.CharacterUnlockMessage(-2147483647 - 1),
            "This character will unlock after -2147483648 battles!");
  // Selecting on the locale is enough to change the language of the existing table object. Each
  // translation must contain the number and no leftover placeholder.
  for (const auto& [name, key] : kLocales) {
    locale.Select(name);
    const std::string text = tranlator.CharacterUnlockMessage(150);
    EXPECT_NE(text.find("150"), std::string::npos) << key;
    EXPECT_EQ(text.find("{0}"), std::string::npos) << key;
  }
  locale.Select("ru_RU");
  // The noun keeps one form whatever the count; only the number is replaced.
  EXPECT_EQ(tranlator.CharacterUnlockMessage(7), "Данный персонаж откроется за 7 боёв!");
}

// Compares whole strings, so the line break in the Russian text and the trailing space in the
// Hindi one are part of what is expected.
TEST(MessageTables, TheRowsGivenInAllNineLanguages) {
  struct Row {
    const char* locale;
    const char* errorConnection;
    const char* statusOnline;
  };
  const Row rows[] = {
      {"ru_RU", "Проверьте подключение\nк интернету!", "ОНЛАЙН"},
      {"en_US", "Check your internet connection!", "ONLINE"},
      {"zh_CN", "检查您的互联网连接！", "在线"},
      {"fr_FR", "Vérifiez votre connexion Internet !", "EN LIGNE"},
      {"de_DE", "Überprüfen Sie Ihre Internetverbindung!", "ONLINE"},
      {"ja_JP", "インターネット接続を確認してください！", "オンライン"},
      {"pt_BR", "Verifique sua conexão com a internet!", "ONLINE"},
      {"es_ES", "¡Verifica tu conexión a internet!", "EN LÍNEA"},
      {"hi_IN", "अपना इंटरनेट कनेक्शन जांचें! ", "ऑनलाइन"},
  };
  for (const Row& row : rows) {
    engine::Locale locale = LocaleOf(row.locale);
    Translator translator(locale);
    Tranlator tranlator(locale);
    EXPECT_EQ(translator.ErrorConnection(), row.errorConnection) << row.locale;
    EXPECT_EQ(tranlator.StatusOnline(), row.statusOnline) << row.locale;
  }
}

TEST(MessageTables, RussianErrorConnectionHasOneLineBreakBeforeK) {
  engine::Locale locale = LocaleOf("ru_RU");
  const std::string text = Translator(locale).ErrorConnection();
  // Asserted first, since the two substr calls below rely on a break being there.
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  const size_t lineBreak = text.find('\n');
  EXPECT_EQ(text.substr(0, lineBreak), "Проверьте подключение");
  // The + 1 steps over the break itself, so neither half contains it.
  EXPECT_EQ(text.substr(lineBreak + 1), "к интернету!");
}

// Two tables carry this message separately; a change to one has to be made in the other as well.
TEST(MessageTables, BothPilotOnlyLettersAndDigitsAgreeInEveryLanguage) {
  for (const auto& [name, key] : kLocales) {
    engine::Locale locale = LocaleOf(name);
    EXPECT_EQ(Translator(locale).PilotOnlyLettersAndDigits(),
              Tranlator(locale).PilotOnlyLettersAndDigits())
        << key;
  }
}

TEST(MessageTables, EveryCallRecordsTheLocaleItRead) {
  engine::Locale locale = LocaleOf("ja_JP");
  Tranlator tranlator(locale);
  // Empty until the first message is asked for: construction alone determines no language.
  EXPECT_EQ(tranlator.languageCode, "");
  // Called only for its side effect of storing the locale name and the key in the public fields.
  tranlator.StatusOffline();
  EXPECT_EQ(tranlator.locale, "ja_JP");
  EXPECT_EQ(tranlator.languageCode, "Ja");
  // The fields don't follow the selection by themselves; the next message call updates them.
  locale.Select("hi_IN");
  EXPECT_EQ(tranlator.InBattleStatus(), "युद्ध में");
  EXPECT_EQ(tranlator.locale, "hi_IN");
  EXPECT_EQ(tranlator.languageCode, "Hi");
}

// The five registration messages keep the language of the previous call.
TEST(MessageTables, RegistrationMessagesUseThePreviousKey) {
  engine::Locale locale = LocaleOf("ru_RU");
  Translator translator(locale);
  // With no key stored yet, the text falls back to English although the locale is Russian.
  EXPECT_EQ(translator.MissingEmail(), "Missing Email!");  // nothing determined yet

  // Stores "Ru". The switch to en_US that follows goes unnoticed by the five messages below, which
  // stay Russian.
  translator.ErrorConnection();
  locale.Select("en_US");
  EXPECT_EQ(translator.MissingEmail(), "Отсутствует Email!");
  EXPECT_EQ(translator.MissingPassword(), "Отсутствует пароль!");
  EXPECT_EQ(translator.WeakPassword(), "Слабый пароль!");
  EXPECT_EQ(translator.EmailAlreadyInUse(), "Эта почта уже используется другим лётчиком!");
  EXPECT_EQ(translator.InvalidEmail(), "Некорректный Email!");
  // The five calls left the stored state alone too: neither field has moved to English.
  EXPECT_EQ(translator.languageCode, "Ru");
  EXPECT_EQ(translator.locale, "ru_RU");

  // An ordinary message, so it reads en_US and stores "En"; the registration message after it is
  // then English.
  EXPECT_EQ(translator.ErrorEmail(), "Enter your email!");  // reads the locale again
  EXPECT_EQ(translator.InvalidEmail(), "Invalid email!");
}

// Goes through entries and languages directly, without a locale, so a hole in a translation is
// named by table, key and language.
TEST(MessageTables, EveryKeyHasANonEmptyTextInEveryLanguage) {
  const std::pair<const char*, std::span<const MessageEntry>> tables[] = {
      {"Translator", Translator::Messages()},
      {"Tranlator", Tranlator::Messages()},
      {"TranlatorCraft", TranlatorCraft::Messages()},
  };
  for (const auto& [table, entries] : tables) {
    std::set<std::string_view> keys;
    for (const MessageEntry& entry : entries) {
      // insert reports false in `second` when the key is already in the set, which exposes
      // duplicates within a table. The set is new for each table, since different tables may share
      // a key.
      EXPECT_TRUE(keys.insert(entry.key).second) << table << "." << entry.key << " twice";
      // English sets the rule for the other languages: a placeholder lost in translation would
      // drop the number from the message, and an extra one would be shown as it stands.
      const bool englishHasPlaceholder = entry.texts->En.find("{0}") != std::string_view::npos;
      for (std::string_view language : kLanguageKeys) {
        const std::string_view text = entry.texts->For(language);
        EXPECT_FALSE(text.empty()) << table << "." << entry.key << " " << language;
        EXPECT_EQ(text.find("{0}") != std::string_view::npos, englishHasPlaceholder)
            << table << "." << entry.key << " " << language;
        // Only CharacterUnlockMessage has a placeholder.
        EXPECT_EQ(text.find('{') != std::string_view::npos, entry.key == "CharacterUnlockMessage")
            << table << "." << entry.key << " " << language;
      }
    }
  }
  // Adding or removing a message means changing these totals and the method lists further down.
  EXPECT_EQ(Translator::Messages().size(), 15u);
  EXPECT_EQ(Tranlator::Messages().size(), 25u);
  EXPECT_EQ(TranlatorCraft::Messages().size(), 2u);
}

// Each method returns its own key's text: the methods and the listed texts agree.
template <class Table>
struct MethodCase {
  std::string_view key;
  // Fits only methods without arguments that return a string.
  std::string (Table::*method)();
};

template <class Table>
void ExpectMethodsMatchTheList(const std::vector<MethodCase<Table>>& methods) {
  // Equal sizes make the shared index below valid for both lists.
  ASSERT_EQ(methods.size(), Table::Messages().size());
  for (const auto& [name, key] : kLocales) {
    engine::Locale locale = LocaleOf(name);
    Table table(locale);
    for (size_t i = 0; i < methods.size(); ++i) {
      const MessageEntry& entry = Table::Messages()[i];
      // The pairs must stand in the same order as Messages(), because entries are matched by
      // position.
      ASSERT_EQ(methods[i].key, entry.key);
      // Refreshes the stored key so that the registration messages answer in this locale and not
      // in the default. The constexpr condition drops the call for other tables, which needn't
      // have such a method.
      if constexpr (std::is_same_v<Table, Translator>) table.ErrorConnection();
      // For it_IT the entry is asked for "It", so the fallback of For and that of the method must
      // agree as well.
      EXPECT_EQ((table.*methods[i].method)(), entry.texts->For(key)) << entry.key << " " << key;
    }
  }
}

TEST(MessageTables, MethodsReturnTheirOwnTexts) {
  ExpectMethodsMatchTheList<Translator>({
      {"PilotOnlyLettersAndDigits", &Translator::PilotOnlyLettersAndDigits},
      {"ErrorConnection", &Translator::ErrorConnection},
      {"ErrorEmail", &Translator::ErrorEmail},
      {"ErrorNonPassword", &Translator::ErrorNonPassword},
      {"ErrorPassword", &Translator::ErrorPassword},
      {"ErrorFormMail", &Translator::ErrorFormMail},
      {"ErrorPilot", &Translator::ErrorPilot},
      {"ErrorTooManyAttempts", &Translator::ErrorTooManyAttempts},
      {"MissingEmail", &Translator::MissingEmail},
      {"MissingPassword", &Translator::MissingPassword},
      {"WeakPassword", &Translator::WeakPassword},
      {"EmailAlreadyInUse", &Translator::EmailAlreadyInUse},
      {"InvalidEmail", &Translator::InvalidEmail},
      {"SuccessRegistration", &Translator::SuccessRegistration},
      {"PasswordsDoNotMatch", &Translator::PasswordsDoNotMatch},
  });
  ExpectMethodsMatchTheList<TranlatorCraft>({
      {"InsufficientSilverMessage", &TranlatorCraft::InsufficientSilverMessage},
      {"InsufficientCornCoinsMessage", &TranlatorCraft::InsufficientCornCoinsMessage},
  });
}

// Kept apart from the shared helper because CharacterUnlockMessage takes a count and so doesn't
// fit the method pointer type.
TEST(MessageTables, MenuMethodsReturnTheirOwnTexts) {
  using T = Tranlator;
  const std::vector<MethodCase<T>> methods = {
      {"PilotOnlyLettersAndDigits", &T::PilotOnlyLettersAndDigits},
      {"NotEnoughCorncoints", &T::NotEnoughCorncoints},
      {"BuyCharacterInShop", &T::BuyCharacterInShop},
      {"AirplaneCraftRequiredMessage", &T::AirplaneCraftRequiredMessage},
      {"BuyAirplaneMessage", &T::BuyAirplaneMessage},
      {"StatusOnline", &T::StatusOnline},
      {"StatusOffline", &T::StatusOffline},
      {"InBattleStatus", &T::InBattleStatus},
      {"RequestAlreadySent", &T::RequestAlreadySent},
      {"OneRequestPer30Seconds", &T::OneRequestPer30Seconds},
      {"RequestSentSuccessfully", &T::RequestSentSuccessfully},
      {"NewAchievementMessage", &T::NewAchievementMessage},
      {"NoviceCombatManeuversMessage", &T::NoviceCombatManeuversMessage},
      {"MasterInCombatForTimeMessage", &T::MasterInCombatForTimeMessage},
      {"GreatChronomancerMessage", &T::GreatChronomancerMessage},
      {"AirplaneCollectorMessage", &T::AirplaneCollectorMessage},
      {"AviationEnthusiastMessage", &T::AviationEnthusiastMessage},
      {"AviationEmpireMessage", &T::AviationEmpireMessage},
      {"BeginnerWinnerMessage", &T::BeginnerWinnerMessage},
      {"LegendaryAceMessage", &T::LegendaryAceMessage},
      {"GodOfTheAirMessage", &T::GodOfTheAirMessage},
      {"NoviceInBattleMessage", &T::NoviceInBattleMessage},
      {"VeteranOfAirBattlesMessage", &T::VeteranOfAirBattlesMessage},
      {"UnstoppableFeatheredMessage", &T::UnstoppableFeatheredMessage},
  };
  for (const auto& [name, key] : kLocales) {
    engine::Locale locale = LocaleOf(name);
    T table(locale);
    // Counts separately from the loop over entries: after the skipped entry the two positions
    // differ by one.
    size_t listed = 0;
    for (const MessageEntry& entry : T::Messages()) {
      if (entry.key == "CharacterUnlockMessage") continue;
      // Guards the index into `methods` when the table has gained an entry that isn't listed here.
      ASSERT_LT(listed, methods.size());
      ASSERT_EQ(methods[listed].key, entry.key);
      EXPECT_EQ((table.*methods[listed].method)(), entry.texts->For(key))
          << entry.key << " " << key;
      ++listed;
    }
    // Catches the opposite case, a method listed here with no entry left: 24 methods plus the
    // skipped one make 25.
    EXPECT_EQ(listed, methods.size());
  }
}

}  // namespace

/*
 * Checks the JSON dump of the message tables: its shape and order, the language it picks, and its
 * return code. The first two tests parse the printed text back, so output that isn't valid JSON
 * fails them too.
 */
#include "game/text/messages_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/device/locale.h"

namespace {

// Parses into ordered_json because plain json sorts its keys, which would hide the order they were
// printed in.
nlohmann::ordered_json Print(const char* localeName) {
  engine::Locale locale(std::string(localeName), [](const char*) { return nullptr; });
  std::ostringstream out;
  EXPECT_EQ(game::text::PrintMessagesJson(locale, out), 0);
  return nlohmann::ordered_json::parse(out.str());
}

TEST(MessagesJson, PrintsEveryKeyOfTheThreeTables) {
  const nlohmann::ordered_json all = Print("ru_RU");
  ASSERT_TRUE(all.is_object());
  EXPECT_EQ(all.size(), 3u);
  EXPECT_EQ(all["Translator"].size(), 15u);
  EXPECT_EQ(all["Tranlator"].size(), 25u);
  EXPECT_EQ(all["TranlatorCraft"].size(), 2u);
  EXPECT_EQ(all["Translator"]["ErrorConnection"], "Проверьте подключение\nк интернету!");
  // The dump keeps the raw placeholder, as there is no count to fill in.
  EXPECT_EQ(all["Tranlator"]["CharacterUnlockMessage"], "Данный персонаж откроется за {0} боёв!");
  EXPECT_EQ(all["TranlatorCraft"]["InsufficientSilverMessage"], "Недостаточно серебра");
  EXPECT_EQ(all["Translator"].begin().key(), "PilotOnlyLettersAndDigits");  // table order
}

TEST(MessagesJson, FollowsTheLocale) {
  EXPECT_EQ(Print("hi_IN")["Translator"]["ErrorConnection"], "अपना इंटरनेट कनेक्शन जांचें! ");
  EXPECT_EQ(Print("de_DE")["Tranlator"]["StatusOnline"], "ONLINE");
  // Korean isn't among the nine languages, so English is printed.
  EXPECT_EQ(Print("ko_KR")["Tranlator"]["StatusOffline"], "OFFLINE");
}

TEST(MessagesJson, AFailedStreamIsReported) {
  engine::Locale locale(std::string("en_US"), [](const char*) { return nullptr; });
  std::ostringstream out;
  // Set before printing, so each write fails and the function has to return 1 instead of 0.
  out.setstate(std::ios::badbit);
  EXPECT_EQ(game::text::PrintMessagesJson(locale, out), 1);
}

}  // namespace

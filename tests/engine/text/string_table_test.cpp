/*
 * Checks how translated texts are loaded from a folder of JSON files and looked up by key in the
 * current language. Each test writes its own files, calls Load, then examines both the collected
 * errors and what can still be looked up. Load returning false means that something was reported,
 * not that the table is empty: sound entries remain usable beside the faulty ones.
 */
#include "engine/scene/string_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The folder carries the running test's name, so different tests don't see each other's files.
class StringTableTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("skyduel_string_table_" +
            std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted earlier run may have left, since Load would read those files too.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& name, const std::string& contents) {
    std::ofstream(dir_ / name, std::ios::binary) << contents;
  }

  // True when some reported error mentions all of the given words.
  bool Reported(std::initializer_list<std::string> words) const {
    // All the words must occur in the same message. Words spread over several errors don't count,
    // so a fault must be reported together with its place.
    for (const std::string& error : table_.errors()) {
      bool all = true;
      for (const std::string& word : words) all = all && error.find(word) != std::string::npos;
      if (all) return true;
    }
    return false;
  }

  fs::path dir_;
  engine::StringTable table_;
};

TEST_F(StringTableTest, FallsBackToEnglishThenToTheKey) {
  Write("menu.json", R"({
    "menu.title": {"En": "Menu", "Ru": "Меню", "Hi": "मेनू"},
    "menu.only_english": {"En": "Only"}
  })");
  ASSERT_TRUE(table_.Load(dir_.string()));

  table_.SetLanguage("Ru");
  EXPECT_EQ(table_.Lookup("menu.title"), "Меню");
  EXPECT_EQ(table_.Lookup("menu.only_english"), "Only");
  EXPECT_EQ(table_.Lookup("menu.nowhere"), "menu.nowhere");
  // Lookup returns a reference. The equal addresses show that a repeated miss yields the same
  // stored string, not a new one each time.
  EXPECT_EQ(&table_.Lookup("menu.nowhere"), &table_.Lookup("menu.nowhere"));

  table_.SetLanguage("Hi");
  EXPECT_EQ(table_.Lookup("menu.title"), "मेनू");

  // Language codes are matched exactly, so "ru" is not "Ru". An unknown code switches to English
  // and doesn't keep Hindi, the language set just before.
  for (const char* unknown : {"Xx", "", "ru", "Russian"}) {
    table_.SetLanguage(unknown);
    EXPECT_EQ(table_.language(), "En") << unknown;
    EXPECT_EQ(table_.Lookup("menu.title"), "Menu") << unknown;
  }
  // Find gives the text in exactly the language asked for, or null. The fall back to English is
  // Lookup's alone.
  EXPECT_EQ(table_.Find("menu.only_english", "Ru"), nullptr);
  ASSERT_NE(table_.Find("menu.title", "Ru"), nullptr);
  // Keys come back sorted, although the file defines the title first.
  EXPECT_EQ(table_.Keys(), (std::vector<std::string>{"menu.only_english", "menu.title"}));
}

TEST_F(StringTableTest, ACorruptFileIsReportedAndTheRestLoads) {
  Write("a_good.json", R"({"ok.key": {"En": "Fine", "Ge": "Gut"}})");
  // The closing braces are missing, so the whole file is lost, including the entry that reads well
  // up to there.
  Write("b_broken.json", R"({"lost.key": {"En": "Never seen")");
  Write("c_not_an_object.json", R"(["En", "Ru"])");
  Write("notes.txt", "not a string table");
  EXPECT_FALSE(table_.Load(dir_.string()));

  EXPECT_TRUE(Reported({"b_broken.json", "not valid JSON"}));
  EXPECT_TRUE(Reported({"c_not_an_object.json", "expected an object"}));
  // Two errors for four files: the good one loads, and notes.txt is ignored without a complaint.
  EXPECT_EQ(table_.errors().size(), 2u);
  table_.SetLanguage("Ge");
  EXPECT_EQ(table_.Lookup("ok.key"), "Gut");
  EXPECT_EQ(table_.Lookup("lost.key"), "lost.key");
}

TEST_F(StringTableTest, BadEntriesAreReportedOneByOne) {
  Write("a.json", R"({
    "shared.caption": {"En": "First"},
    "entry.not_object": "Back",
    "entry.bad_language": {"En": "Back", "Rus": "Назад"},
    "entry.bad_text": {"En": "Back", "Fr": 42},
    "entry.no_english": {"Ru": "Назад"}
  })");
  Write("b.json", R"({"shared.caption": {"En": "Second"}})");
  EXPECT_FALSE(table_.Load(dir_.string()));

  EXPECT_TRUE(Reported({"entry.not_object", "not an object"}));
  EXPECT_TRUE(Reported({"entry.bad_language", "unknown language", "Rus"}));
  EXPECT_TRUE(Reported({"entry.bad_text", "Fr", "not a string"}));
  EXPECT_TRUE(Reported({"entry.no_english", "no En text"}));
  EXPECT_TRUE(Reported({"b.json", "shared.caption", "already defined in", "a.json"}));
  // On a duplicate the first definition stays, and a.json is read before b.json.
  EXPECT_EQ(table_.Lookup("shared.caption"), "First");
  // Only the faulty language is dropped. The English text beside it is kept.
  EXPECT_EQ(table_.Lookup("entry.bad_language"), "Back");
  table_.SetLanguage("Ru");
  // Missing English is reported, yet the Russian text can still be looked up.
  EXPECT_EQ(table_.Lookup("entry.no_english"), "Назад");
}

TEST_F(StringTableTest, LoadReplacesTheTableAndAMissingFolderIsReported) {
  Write("a.json", R"({"old.key": {"En": "Old"}})");
  ASSERT_TRUE(table_.Load(dir_.string()));
  EXPECT_FALSE(table_.Load((dir_ / "missing").string()));
  EXPECT_TRUE(Reported({"missing", "cannot read the folder"}));
  // The failed second Load has already emptied the table, so the old key now comes back as itself.
  EXPECT_EQ(table_.Lookup("old.key"), "old.key");
}

// Runs on the game's real text files, so a faulty entry added there fails this test.
TEST(StringTableAssets, TheGamesTextsLoadCleanly) {
  engine::StringTable table;
  EXPECT_TRUE(table.Load(SKYDUEL_SOURCE_DIR "/assets/text"));
  EXPECT_TRUE(table.errors().empty());
  EXPECT_FALSE(table.Keys().empty());
}

}  // namespace

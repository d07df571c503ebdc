// The preference store's file format and bad files; sealed credentials.

#include "engine/core/log.h"
#include "engine/device/atomic_file.h"
#include "engine/device/credential_store.h"
#include "engine/device/prefs.h"
#include "tests/engine/support/engine_fixture.h"

#include <sys/stat.h>
#include <nlohmann/json.hpp>

namespace {

using enginetest::MakeTempDir;
using enginetest::WriteFile;

// Runs the preference and credential stores against real files, with a fresh temporary directory
// for each test or case. One store object writes, and a second one opened on the same directory
// shows what reached the disk and not merely what the first holds in memory. Other cases write a
// file by hand before the store opens it, to pin down how much of a damaged file survives loading.
TEST(Prefs, RoundTripInTheDocumentedFormat) {
  std::string dir = MakeTempDir("prefs");
  {
    engine::Prefs p(dir);
    EXPECT_EQ(p.GetString("Training"), "");
    EXPECT_EQ(p.GetInt("TakeRequests"), 0);
    EXPECT_EQ(p.GetFloat("MasterVolume"), 0);
    p.SetString("Training", "true");
    p.SetInt("TakeRequests", 1);
    p.SetFloat("MasterVolume", 0.25f);
    p.SetString("email", "x");
    p.DeleteKey("email");
    ASSERT_TRUE(p.Save());
  }
  // The raw file is read as well as reloaded, because a round trip alone would also pass if writer
  // and reader changed the layout together.
  std::string text;
  ASSERT_TRUE(engine::ReadWholeFile(dir + "/prefs.json", text));
  auto j = nlohmann::json::parse(text);
  EXPECT_EQ(j["Training"], (nlohmann::json{{"type", "string"}, {"value", "true"}}));
  EXPECT_EQ(j["TakeRequests"], (nlohmann::json{{"type", "int"}, {"value", 1}}));
  EXPECT_EQ(j["MasterVolume"]["type"], "float");
  EXPECT_FALSE(j.contains("email"));
  engine::Prefs again(dir);
  EXPECT_EQ(again.GetString("Training"), "true");
  EXPECT_EQ(again.GetInt("TakeRequests"), 1);
  EXPECT_FLOAT_EQ(again.GetFloat("MasterVolume"), 0.25f);
  EXPECT_EQ(again.GetInt("Training"), 0) << "a value of another type reads as empty";
}

TEST(Prefs, AnOverriddenTextIsReadInsteadOfTheStoredOneAndNeverSaved) {
  std::string dir = MakeTempDir("prefs");
  engine::Prefs p(dir);
  p.SetString("FireButton", "left");
  p.OverrideString("FireButton", "right");
  // An override without a value hides the key; it does not lift the override. The write after it
  // therefore succeeds but stays invisible until ClearOverrides.
  p.OverrideString("Difficulty", std::nullopt);
  p.SetString("Difficulty", "ace");
  EXPECT_EQ(p.GetString("FireButton"), "right");
  EXPECT_FALSE(p.HasKey("Difficulty")) << "an empty override reads as absent";
  EXPECT_EQ(p.GetString("Difficulty"), "");
  ASSERT_TRUE(p.Save());
  // This second store has no overrides, so it shows exactly what Save wrote.
  engine::Prefs stored(dir);
  EXPECT_EQ(stored.GetString("FireButton"), "left");
  EXPECT_EQ(stored.GetString("Difficulty"), "ace") << "a write goes to the store";
  p.ClearOverrides();
  EXPECT_EQ(p.GetString("FireButton"), "left");
  EXPECT_EQ(p.GetString("Difficulty"), "ace");
}

TEST(Prefs, ACorruptFileIsReportedReadAsEmptyAndRewritten) {
  struct Case {
    const char* file;
    bool wholeFileBad;  // an error is logged and nothing is kept
  };
  for (Case c :
       {Case{"{not json", true}, Case{"[1, 2]", true},
        Case{R"({"Training": {"type": "string", "value": 5}, "ok": {"type": "int", "value": 3}})",
             false}}) {
    std::string dir = MakeTempDir("prefs");
    WriteFile(dir + "/prefs.json", c.file);
    // The error count runs on from case to case, so each case measures its own rise. The
    // comparison below also demands that a single bad entry logs no error.
    int errors = engine::log::ErrorCount();
    engine::Prefs p(dir);
    EXPECT_EQ(p.GetString("Training"), "") << c.file;
    EXPECT_EQ(engine::log::ErrorCount() > errors, c.wholeFileBad) << c.file;
    EXPECT_EQ(p.GetInt("ok"), c.wholeFileBad ? 0 : 3) << "a bad entry drops only itself";
    // Nothing was set since loading, so for the first two files the load itself must have marked
    // the store as changed; otherwise the unusable text would still be on disk.
    p.SaveIfChanged();
    std::string text;
    ASSERT_TRUE(engine::ReadWholeFile(dir + "/prefs.json", text));
    EXPECT_TRUE(nlohmann::json::parse(text, nullptr, false).is_object())
        << "rewritten on the next save";
  }
}

TEST(Prefs, ANumberOutsideItsTypeIsABadEntryNotAWrappedValue) {
  struct Case {
    const char* entry;
    bool kept;
  };
  // The first four integers are the limits of a 32-bit int and the values one step beyond them.
  // 4294967297 is 2^32 + 1 and would wrap to 1; 18446744073709551615 is 2^64 - 1 and would wrap to
  // -1. The largest float is about 3.4e38, so 3.0e38 fits and 1.0e39 does not.
  for (Case c : {Case{R"({"type": "int", "value": 2147483647})", true},
                 Case{R"({"type": "int", "value": -2147483648})", true},
                 Case{R"({"type": "int", "value": 2147483648})", false},
                 Case{R"({"type": "int", "value": -2147483649})", false},
                 Case{R"({"type": "int", "value": 4294967297})", false},
                 Case{R"({"type": "int", "value": 18446744073709551615})", false},
                 Case{R"({"type": "int", "value": 1.5})", false},
                 Case{R"({"type": "float", "value": 3.0e38})", true},
                 Case{R"({"type": "float", "value": 1.0e39})", false}}) {
    std::string dir = MakeTempDir("prefs");
    WriteFile(dir + "/prefs.json", std::string(R"({"k": )") + c.entry + "}");
    engine::Prefs p(dir);
    // HasKey is asked because GetInt gives 0 for a missing key too and could not tell a dropped
    // entry from a stored zero.
    EXPECT_EQ(p.HasKey("k"), c.kept) << c.entry;
  }
}

TEST(CredentialStore, SecretsAreSealedAndOnlyThisUserReadsTheKey) {
  std::string dir = MakeTempDir("cred");
  {
    engine::CredentialStore store(dir);
    ASSERT_TRUE(store.Set("password", "hunter2-pilot"));
  }
  std::string sealed;
  ASSERT_TRUE(engine::ReadWholeFile(dir + "/credentials.sealed", sealed));
  EXPECT_EQ(sealed.find("hunter2"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat((dir + "/credentials.key").c_str(), &st), 0);
  // The mask 077 covers the group and other permission bits, all of which must be clear.
  EXPECT_EQ(st.st_mode & 077, 0u);
  // A new object has to unseal the secret from the two files alone.
  engine::CredentialStore again(dir);
  EXPECT_EQ(again.Get("password"), "hunter2-pilot");
  ASSERT_TRUE(again.Delete("password"));
  // Opening the store once more shows that the deletion reached the file.
  EXPECT_EQ(engine::CredentialStore(dir).Get("password"), "");
  // A damaged file drops the secret instead of failing the start.
  WriteFile(dir + "/credentials.sealed",
            "garbage that is long enough to look like a sealed box........");
  EXPECT_EQ(engine::CredentialStore(dir).Get("password"), "");
}

}  // namespace

// The games service on the wire: its player is the signed-in one,
// achievements are kept once, saved games resolve conflicts in favour of the
// longer played version.
#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>

#include "tests/integration/cloud/test_client.h"

namespace skyduel::test {
namespace {

// Starts a cloud server process for each test and talks to it through real client connections,
// checking sign-in, achievements and saved games. A test signs up a player, then Open, Commit and
// Data send that player's uid along with each request. Save contents travel as Base64 text inside
// JSON, so Commit encodes them and Data decodes them. Each commit names the revision it was based
// on, which is how the server notices a conflict, so the order of opens and commits within a test
// matters.
std::string Base64(const std::string& bytes) {
  constexpr int variant = sodium_base64_VARIANT_ORIGINAL;
  // The encoded length counts the closing NUL: one byte "x" needs 5 characters, four of text and
  // one NUL, which the resize below cuts off.
  std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), variant);
  out.resize(out.find('\0'));
  return out;
}

class GamesService : public ::testing::Test {
 protected:
  void SetUp() override {
    // sodium_init returns 1 when the library is already initialized, as it is when several tests
    // run in one process, so only a negative result is a failure.
    ASSERT_GE(sodium_init(), 0);
    ASSERT_TRUE(server_.Start());
  }
  static Result<Json> Open(Player& p, const std::string& name) {
    return p.client->Ask(Op::GamesOpen, {{"player", p.uid}, {"name", name}});
  }
  // The revision is the one the caller last saw: if the stored one has moved on, the commit still
  // succeeds but is answered as a conflict.
  static Result<Json> Commit(Player& p, const std::string& name, std::uint64_t revision,
                             const std::string& data, std::uint64_t playedTime) {
    return p.client->Ask(Op::GamesCommit, {{"player", p.uid},
                                           {"name", name},
                                           {"revision", revision},
                                           {"data", Base64(data)},
                                           {"playedTime", playedTime},
                                           {"description", "Saved game at noon"}});
  }
  // Gives an empty string for an empty save and for a failed read alike; the failed read is told
  // apart only by the EXPECT.
  static std::string Data(Player& p, const std::string& name) {
    auto read = p.client->Ask(Op::GamesRead, {{"player", p.uid}, {"name", name}});
    EXPECT_TRUE(read.ok());
    std::string text = read.ok() ? read.value()["data"].get<std::string>() : "";
    // Base64 text is never shorter than what it encodes, so its size is room enough; 28 characters
    // can decode to 20 bytes, and the resize below drops the rest.
    std::string bytes(text.size(), '\0');
    size_t length = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                      text.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
    bytes.resize(length);
    return bytes;
  }
  CloudProcess server_;
};

TEST_F(GamesService, ItsPlayerIsTheSignedInPlayer) {
  EXPECT_EQ(KindOf(Connect(server_)->Ask(Op::GamesSignIn, Json::object())),
            "games-sign-in-required");
  Player p = SignUp(server_, "games@example.com");
  // Written before the sign-in because the display name comes from it, with the underscore turned
  // into a space.
  ASSERT_TRUE(
      p.client->Ask(Op::Set, {{"path", "users/" + p.uid + "/username"}, {"value", "Ace_Pilot"}}));
  auto signedIn = p.client->Ask(Op::GamesSignIn, Json::object());
  ASSERT_TRUE(signedIn.ok());
  EXPECT_EQ(signedIn.value()["playerId"], p.uid);
  EXPECT_EQ(signedIn.value()["displayName"], "Ace Pilot");
  // A request made for a player who is no longer the signed-in one.
  Player other = SignUp(server_, "games2@example.com");
  EXPECT_EQ(KindOf(other.client->Ask(Op::GamesAchievements, {{"player", p.uid}})),
            "games-sign-in-required");
  EXPECT_EQ(KindOf(p.client->Ask(Op::Get, {{"path", "gamesService/" + p.uid}})), "denied");
}

TEST_F(GamesService, AnAchievementReportedTwiceIsStoredOnce) {
  Player p = SignUp(server_, "ach@example.com");
  auto unlock = [&](const std::string& id) {
    return p.client->Ask(Op::GamesUnlock, {{"player", p.uid}, {"achievement", id}});
  };
  auto first = unlock("time_level_2");
  ASSERT_TRUE(first.ok());
  EXPECT_TRUE(first.value()["newlyUnlocked"].get<bool>());
  auto second = unlock("time_level_2");
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(second.value()["newlyUnlocked"].get<bool>());
  ASSERT_TRUE(unlock("victory_level_4").ok());
  EXPECT_EQ(KindOf(unlock("time_level_5")), "unknown-achievement");

  server_.Kill(SIGTERM);
  ASSERT_TRUE(server_.Restart());
  // The old connection ended with the old process, so the player needs a new one and signs in
  // again before asking.
  Player again{Connect(server_), p.uid, p.email, ""};
  ASSERT_TRUE(again.client->Ask(Op::SignIn, {{"email", p.email}, {"password", "secret1"}}).ok());
  auto held = again.client->Ask(Op::GamesAchievements, {{"player", p.uid}});
  ASSERT_TRUE(held.ok());
  EXPECT_EQ(held.value()["unlocked"], Json::array({"time_level_2", "victory_level_4"}));
}

TEST_F(GamesService, TheAchievementListIsASetting) {
  std::string file = server_.DataDir() + "/achievements.json";
  // The temporary stream closes at the end of this statement, so the whole file is written before
  // the second server starts with it.
  std::ofstream(file) << R"({"achievements": ["CgkIfirst", "CgkIsecond"]})";
  CloudProcess custom({"--achievements", file});
  ASSERT_TRUE(custom.Start());
  Player p = SignUp(custom, "list@example.com");
  struct Case {
    const char* id;
    const char* kind;
  };
  // The list replaces the built-in one: time_level_2, accepted by the default server, is unknown
  // here.
  const Case cases[] = {{"CgkIsecond", ""}, {"time_level_2", "unknown-achievement"}};
  for (const auto& c : cases)
    EXPECT_EQ(KindOf(p.client->Ask(Op::GamesUnlock, {{"player", p.uid}, {"achievement", c.id}})),
              c.kind)
        << c.id;
}

TEST_F(GamesService, AnEmptySavedGameReadsEmptyAndACommitReadsBack) {
  Player p = SignUp(server_, "save@example.com");
  auto opened = Open(p, "slot.1");
  ASSERT_TRUE(opened.ok());
  // A name never committed opens as revision 0, the number its first commit then gives.
  EXPECT_EQ(opened.value()["revision"], 0);
  EXPECT_EQ(opened.value()["size"], 0);
  EXPECT_EQ(Data(p, "slot.1"), "");

  auto committed = Commit(p, "slot.1", 0, "Hello, world!;123123", 60000);
  ASSERT_TRUE(committed.ok()) << KindOf(committed);
  EXPECT_FALSE(committed.value()["conflict"].get<bool>());
  auto reopened = Open(p, "slot.1");
  ASSERT_TRUE(reopened.ok());
  EXPECT_EQ(reopened.value()["revision"], 1);
  EXPECT_EQ(reopened.value()["playedTime"], 60000);
  EXPECT_EQ(reopened.value()["description"], "Saved game at noon");
  // The size counts decoded bytes, 13 + 1 + 6 = 20, not the 28 characters of Base64.
  EXPECT_EQ(reopened.value()["size"], 20);
  EXPECT_EQ(Data(p, "slot.1"), "Hello, world!;123123");
  EXPECT_EQ(Data(p, "slot-1"), "") << "another name";
}

TEST_F(GamesService, TwoVersionsResolveToTheLongerPlayedOne) {
  struct Case {
    std::uint64_t firstPlayed;
    std::uint64_t secondPlayed;
    const char* kept;
  };
  // Both orders are tried, so neither the first nor the last commit can win by its position alone.
  const Case cases[] = {{600000, 300000, "first"}, {300000, 600000, "second"}};
  Player p = SignUp(server_, "conflict@example.com");
  Player device{Connect(server_), p.uid, p.email, ""};
  ASSERT_TRUE(device.client->Ask(Op::SignIn, {{"email", p.email}, {"password", "secret1"}}).ok());
  std::string name = "case";
  for (const auto& c : cases) {
    name += "~";
    // Both devices open the same revision, then both commit.
    auto seen = Open(p, name).value()["revision"].get<std::uint64_t>();
    ASSERT_EQ(Open(device, name).value()["revision"], seen);
    ASSERT_FALSE(Commit(p, name, seen, "first", c.firstPlayed).value()["conflict"].get<bool>());
    auto late = Commit(device, name, seen, "second", c.secondPlayed);
    ASSERT_TRUE(late.ok());
    EXPECT_TRUE(late.value()["conflict"].get<bool>());

    auto resolved = Open(p, name);
    ASSERT_TRUE(resolved.ok());
    EXPECT_EQ(resolved.value()["playedTime"], std::max(c.firstPlayed, c.secondPlayed));
    EXPECT_EQ(Data(p, name), c.kept) << name;
    EXPECT_EQ(Data(device, name), c.kept) << "both devices read the resolved version";
    // Played time counts only in a conflict: a commit on the current revision is taken even with 1
    // against 600000.
    auto next = Commit(device, name, resolved.value()["revision"], "after", 1);
    ASSERT_TRUE(next.ok());
    EXPECT_FALSE(next.value()["conflict"].get<bool>()) << "resolved for good";
  }
}

TEST_F(GamesService, SavedGamesKeepTheirBounds) {
  Player p = SignUp(server_, "bounds@example.com");
  struct Case {
    Json fields;
    const char* kind;
  };
  // Builds the request by hand because Commit would encode the data, and one case needs text that
  // isn't Base64.
  auto commit = [&](std::string name, std::string data) {
    return Json{{"player", p.uid}, {"name", name},    {"revision", 0},
                {"data", data},    {"playedTime", 1}, {"description", "d"}};
  };
  // The limit applies to decoded bytes: 32768 and 32769 bytes both encode to 43692 characters, yet
  // only the first is accepted. Only that last case stores a save, which counts towards the limit
  // below.
  const Case cases[] = {
      {commit("", Base64("x")), "bad-request"},
      {commit("no spaces", Base64("x")), "bad-request"},
      {commit(std::string(101, 'n'), Base64("x")), "bad-request"},
      {commit("ok", "not base64!"), "bad-request"},
      {commit("ok", Base64(std::string(32 * 1024 + 1, 'x'))), "bad-request"},
      {commit("ok", Base64(std::string(32 * 1024, 'x'))), ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KindOf(p.client->Ask(Op::GamesCommit, c.fields)), c.kind)
        << c.fields["name"].dump() << " " << c.fields["data"].get<std::string>().size();
  std::string name = "s";
  // The name grows before each commit, so this stores "ss" up to ten letters: nine saves, ten with
  // "ok" from the table. "another" would be the eleventh.
  for (int i = 1; i < 10; ++i) ASSERT_TRUE(Commit(p, name += "s", 0, "x", 1).ok());
  EXPECT_EQ(KindOf(Commit(p, "another", 0, "x", 1)), "saved-game-limit");
  EXPECT_TRUE(Commit(p, "ss", 1, "y", 2).ok()) << "an existing one is still written";
}

TEST_F(GamesService, RecordsOfAnotherShapeAreAnsweredNotFatal) {
  Player p = SignUp(server_, "shape@example.com");
  auto op = Operator(server_);
  const std::string root = "gamesService/" + p.uid;
  ASSERT_TRUE(op->Ask(Op::Set, {{"path", root + "/savedGames/slot"}, {"value", "garbage"}}).ok());
  ASSERT_TRUE(op->Ask(Op::Set, {{"path", root + "/achievements"}, {"value", 5}}).ok());
  // A record of the wrong shape counts as absent, so it opens at revision 0 and a commit on 0
  // replaces it.
  EXPECT_EQ(Open(p, "slot").value()["revision"], 0);
  EXPECT_EQ(Data(p, "slot"), "");
  ASSERT_TRUE(Commit(p, "slot", 0, "fresh", 1).ok());
  EXPECT_EQ(Data(p, "slot"), "fresh");
  EXPECT_TRUE(
      p.client->Ask(Op::GamesAchievements, {{"player", p.uid}}).value()["unlocked"].empty());
  EXPECT_TRUE(
      p.client->Ask(Op::GamesUnlock, {{"player", p.uid}, {"achievement", "time_level_2"}}).ok());
  EXPECT_TRUE(Connect(server_)->Ask(Op::Status, Json::object()).ok()) << "the service lives on";
}

}  // namespace
}  // namespace skyduel::test

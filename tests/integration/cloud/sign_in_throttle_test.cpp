// Guessing passwords and the operator key from another machine: the guesses
// are refused or slowed, the owner and everybody else still sign in.
// Loopback addresses 127.0.0.x play the different machines.
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "tests/integration/cloud/test_client.h"

namespace skyduel::test {
namespace {

constexpr auto kGameTimeout = std::chrono::seconds(15);  // the game gives up on an answer then

// Sends `count` attempts at once and returns how many got each answer kind.
std::map<std::string, int> Pipelined(BlockingClient& c, int count, Op op, const Json& fields) {
  for (int i = 0; i < count; ++i)
    EXPECT_TRUE(c.SendText(cloud::EncodeRequest(1000 + i, op, fields)).ok());
  std::map<std::string, int> kinds;
  for (int answered = 0; answered < count;) {
    auto m = c.Next(std::chrono::seconds(30));
    if (!m.ok()) break;
    if (m.value().type != cloud::ServerMessage::Type::Answer) continue;
    ++answered;
    ++kinds[m.value().ok ? "" : m.value().error.kind];
  }
  return kinds;
}

class SignInThrottle : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Start()); }
  CloudProcess server_;
};

TEST_F(SignInThrottle, GuessesSentTogetherAreRefusedAndNobodyElseWaits) {
  Player owner = SignUp(server_, "owner@example.com");
  Player other = SignUp(server_, "other@example.com");
  // The owner has signed in from this machine before.
  auto home = Connect(server_);
  ASSERT_TRUE(home->Ask(Op::SignIn, {{"email", owner.email}, {"password", "secret1"}}).ok());

  auto attacker = Connect(server_, "127.0.0.2");
  auto kinds =
      Pipelined(*attacker, 40, Op::SignIn, {{"email", owner.email}, {"password", "guess"}});
  EXPECT_GT(kinds["rate-limited"], 0) << "attempts sent together share no wait";
  EXPECT_LT(kinds["wrong-password"], 20);
  EXPECT_EQ(kinds[""], 0);

  // Right after, the owner at home and another player elsewhere are let in
  // before their games would give up.
  EXPECT_TRUE(
      home->Ask(Op::SignIn, {{"email", owner.email}, {"password", "secret1"}}, kGameTimeout).ok());
  auto elsewhere = Connect(server_, "127.0.0.3");
  EXPECT_TRUE(
      elsewhere->Ask(Op::SignIn, {{"email", other.email}, {"password", "secret1"}}, kGameTimeout)
          .ok());
  // The attacker's machine stays suspect.
  EXPECT_NE(KindOf(attacker->Ask(Op::SignIn, {{"email", owner.email}, {"password", "secret1"}},
                                 kGameTimeout)),
            "unavailable")
      << "a throttled attempt is answered before the game gives up";
}

TEST_F(SignInThrottle, OperatorKeyGuessesAreThrottledLikePasswords) {
  auto guesser = Connect(server_, "127.0.0.4");
  auto kinds = Pipelined(*guesser, 40, Op::OperatorSignIn, {{"key", "not-the-operator-key"}});
  EXPECT_GT(kinds["rate-limited"], 0);
  EXPECT_LT(kinds["denied"], 20) << "keys checked";
  // The operator on its own machine is not locked out.
  EXPECT_TRUE(Operator(server_) != nullptr);
}

}  // namespace
}  // namespace skyduel::test

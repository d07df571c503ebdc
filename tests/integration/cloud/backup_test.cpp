// skyduel-cloudctl backup and restore on each storage: a copy taken while
// the service runs is what comes back, and a restore that would break a
// running service or take a file of another kind is refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/integration/cloud/test_client.h"

namespace skyduel::test {
namespace {

// Runs the real backup tool as a child process on the storage of a test server and checks its exit
// code, its error text and what the server holds afterwards. One test copies during constant
// writes, changes data, restores and compares; the other offers files that are no backups. The
// tool gets the server's own storage switches, and a restore needs the order stop, restore,
// restart.
struct ToolRun {
  // Stays -1 when a signal ended the tool, so a crash cannot pass for an exit code.
  int exit = -1;
  std::string out, err;
};

// Runs skyduel-cloudctl with `args`; no shell between.
ToolRun Cloudctl(std::vector<std::string> args, const std::string& scratch) {
  args.insert(args.begin(), BinaryPath("skyduel-cloudctl"));
  const std::string out = scratch + "/tool.out", err = scratch + "/tool.err";
  pid_t pid = fork();
  if (pid == 0) {
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(o, STDOUT_FILENO);
    dup2(e, STDERR_FILENO);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Returns only on failure. _exit then ends the child without running the exit handlers or
    // flushing the buffers copied from the parent, and the caller sees 127, not the 1 of a
    // refusal.
    execv(argv[0], argv.data());
    _exit(127);
  }
  ToolRun run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  auto slurp = [](const std::string& file) {
    std::stringstream ss;
    ss << std::ifstream(file).rdbuf();
    return ss.str();
  };
  run.out = slurp(out);
  run.err = slurp(err);
  return run;
}

class Backup : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    SKYDUEL_NEED_BACKEND(backend_);
    ASSERT_TRUE(server_.Start());
  }
  // The storage switches skyduel-cloudctl takes, as the server has them.
  std::vector<std::string> Storage() {
    auto args = backend_.Args();
    args.push_back("--data");
    args.push_back(server_.DataDir());
    return args;
  }
  ToolRun Tool(const std::string& command, const std::string& file) {
    std::vector<std::string> args{command};
    for (auto& a : Storage()) args.push_back(a);
    args.push_back(file);
    return Cloudctl(args, scratch_);
  }

  TestBackend backend_{GetParam()};
  CloudProcess server_{backend_.Args()};
  // Taken from server_, so it must stay declared below it.
  std::string scratch_ = server_.DataDir();
};

TEST_P(Backup, ACopyTakenWhileTheServiceWritesIsWhatComesBack) {
  Player p = SignUp(server_, "kept@example.com");
  const std::string me = "users/" + p.uid;
  ASSERT_TRUE(p.client->Ask(Op::Set, {{"path", me + "/onlineStatus"}, {"value", 1}}).ok());
  // Writes go on meanwhile: the copy is one moment of them, whole.
  std::atomic<bool> stop{false};
  std::thread busy([&] {
    auto op = Operator(server_);
    for (int i = 0; !stop; ++i)
      if (!op->Ask(Op::Set, {{"path", "users/busy/n"}, {"value", i}}).ok()) return;
  });
  const std::string file = scratch_ + "/copy.backup";
  auto made = Tool("backup", file);
  // Stopped and joined before the first ASSERT that follows: a failed ASSERT leaves the test, and
  // destroying a thread that is still joinable would end the whole program.
  stop = true;
  busy.join();
  ASSERT_EQ(made.exit, 0) << made.err;
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // 077 covers the bits of group and others: mode 0600 gives 0, while 0640 would give 040 and
  // fail.
  EXPECT_EQ(st.st_mode & 077, 0u) << "a copy holds password hashes";

  // Listened before, to see that event numbers keep growing after.
  auto listener = Connect(server_);
  ASSERT_TRUE(listener->Ask(Op::Resume, {{"token", p.token}}).ok());
  ASSERT_TRUE(
      listener
          ->Ask(Op::Listen, {{"path", me + "/onlineStatus"}, {"kind", "value"}, {"listener", 1}})
          .ok());
  ASSERT_TRUE(p.client->Ask(Op::Set, {{"path", me + "/onlineStatus"}, {"value", 2}}).ok());
  std::uint64_t seen = 0;
  // Two events are due, the value 1 on listening and then the write of 2; seen keeps the number of
  // the second.
  for (int i = 0; i < 2; ++i) seen = listener->NextEvent(std::chrono::seconds(10)).value().seq;
  ASSERT_TRUE(p.client->Ask(Op::Set, {{"path", me + "/later"}, {"value", true}}).ok());

  auto refused = Tool("restore", file);
  EXPECT_EQ(refused.exit, 1);
  EXPECT_NE(refused.err.find("stop"), std::string::npos) << refused.err;

  server_.Kill(SIGTERM);
  auto restored = Tool("restore", file);
  ASSERT_EQ(restored.exit, 0) << restored.err;
  ASSERT_TRUE(server_.Restart());
  auto c = Connect(server_);
  ASSERT_TRUE(c->Ask(Op::SignIn, {{"email", "kept@example.com"}, {"password", "secret1"}}).ok())
      << "the account came back";
  // Comparing the whole record catches both later writes at once: the 2 must be 1 again, and the
  // key later must be missing.
  auto record = c->Ask(Op::Get, {{"path", me}});
  ASSERT_TRUE(record.ok());
  EXPECT_EQ(record.value()["value"], Json({{"onlineStatus", 1}}))
      << "what was written after the copy is gone with it";
  ASSERT_TRUE(
      c->Ask(Op::Listen, {{"path", me + "/onlineStatus"}, {"kind", "value"}, {"listener", 1}})
          .ok());
  EXPECT_GT(c->NextEvent(std::chrono::seconds(10)).value().seq, seen)
      << "a client that heard later numbers still takes what follows";
}

TEST_P(Backup, SomethingElseIsNotRestored) {
  // Stopped first, so that the refusal is due to the file and not to a running service.
  server_.Kill(SIGTERM);
  const std::string junk = scratch_ + "/junk.backup";
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // tool reads it.
  std::ofstream(junk) << "not a backup at all\n";
  for (const std::string& file : {junk, scratch_ + "/missing.backup"}) {
    auto run = Tool("restore", file);
    EXPECT_EQ(run.exit, 1) << file;
    EXPECT_FALSE(run.err.empty()) << file;
  }
  // Nothing was harmed: the service starts on what it had.
  ASSERT_TRUE(server_.Restart());
  EXPECT_TRUE(Connect(server_)->Ask(Op::Status, Json::object()).ok());
}

INSTANTIATE_TEST_SUITE_P(Backends, Backup, ::testing::Values("sqlite", "postgres"));

}  // namespace
}  // namespace skyduel::test

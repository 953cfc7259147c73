// Settings saves killed with SIGKILL at random moments: every file afterwards holds the old
// save or the new one, never a cut, damaged or half-updated file (the user file's three keys
// are one write), keeps its owner-only mode, and nothing left behind stops the next save. The
// child is save_loop_child; the seed is printed (and can be set through LAUNCHER_KILL_SEED) so
// a failing run can be replayed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/utf.h"
#include "save_kill_states.h"
#include "testkit/scratch_dir.h"

extern char** environ;

namespace launcher {
namespace {

using testing::ScratchDir;
namespace fs = std::filesystem;

constexpr int kKills = 200;
constexpr int kMaxDelayUs = 20000;

// The proxy file belongs to the proxy library: the launcher only ever changes its one key, so
// the other lines must come through every save byte for byte.
const char kProxyStart[] =
    "; proxy library settings\r\n[PROXY]\r\nEnableProxyLibrary=0\r\nLogLevel=2\r\n"
    "[DEVICE]\r\nWidth=1920\r\n";

// Starts the child; with `output`, its standard output goes into that descriptor.
pid_t StartChild(const fs::path& folder, const char* mode, int output = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The activity log goes below the current directory; the scratch folder has no "Launcher"
  // folder, so the child logs nothing and never touches the build tree.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  std::string program = SAVE_LOOP_CHILD;
  std::string where = folder.string();
  std::string what = mode;
  char* argv[] = {program.data(), where.data(), what.data(), nullptr};
  pid_t pid = -1;
  const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Runs one whole save; true when the child saved and exited normally.
bool SaveOnce(const fs::path& folder, const char* mode) {
  const pid_t pid = StartChild(folder, mode);
  if (pid < 0) return false;
  const int status = WaitFor(pid);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int IndexOf(const std::vector<Bytes>& states, const Bytes& content) {
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (states[i] == content) return static_cast<int>(i);
  }
  return -1;
}

std::string Describe(const Bytes& content) {
  std::string text;
  for (std::uint8_t b : content) text += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '.';
  return std::to_string(content.size()) + " bytes: " + text;
}

TEST(SettingsSaveKilled, EveryFileStaysAWholeState) {
  const char* fixed = std::getenv("LAUNCHER_KILL_SEED");
  const std::uint32_t seed =
      fixed ? static_cast<std::uint32_t>(std::strtoul(fixed, nullptr, 10)) : std::random_device{}();
  std::cout << "LAUNCHER_KILL_SEED=" << seed << "\n";
  SCOPED_TRACE("LAUNCHER_KILL_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayUs(0, kMaxDelayUs);

  ScratchDir dir;
  const fs::path folder = dir.Path() / "launcher";
  fs::create_directories(folder / "KVL");
  dir.Write("launcher/enbconvertor.ini", std::string(kProxyStart));
  const std::string user = "launcher/KVL/launcher-user.ini";
  const std::string proxy = "launcher/enbconvertor.ini";

  // The two end states, each made by one whole save through the launcher's own code.
  ASSERT_TRUE(SaveOnce(folder, "B"));
  const Bytes userB = dir.Read(user), proxyB = dir.Read(proxy);
  ASSERT_TRUE(SaveOnce(folder, "A"));
  const Bytes userA = dir.Read(user), proxyA = dir.Read(proxy);
  ASSERT_EQ(userA.size() >= 2 ? (userA[0] << 8 | userA[1]) : 0, 0xFFFE) << "user file is UTF-16LE";
  ASSERT_NE(proxyA[0], 0xFF) << "proxy file stays ANSI";
  ASSERT_NE(userA, userB);
  ASSERT_NE(proxyA, proxyB);

  const std::vector<Bytes> userStates{userA, userB};
  const std::vector<Bytes> proxyStates{proxyA, proxyB};

  // Temporaries are named by the writing process's id and a counter and opened exclusively: a
  // write renames only its own temporary over the target, so one a killed writer left behind is
  // never taken for the file, and a later writer (even with a reused process id) just picks the
  // next free name. They cost disk space and nothing else; the platform layer does not sweep them.
  const std::regex temporaryName(R"(\.launcher-write-\d+-\d+\.tmp)");
  const auto checkFolder = [&](const fs::path& where, const std::string& target) {
    for (const auto& entry : fs::directory_iterator(where)) {
      const std::string name = entry.path().filename().string();
      if (name == target || entry.is_directory()) continue;
      EXPECT_TRUE(std::regex_match(name, temporaryName)) << "stray file " << entry.path();
    }
  };

  int changed = 0, leftovers = 0;
  Bytes lastUser = userA, lastProxy = proxyA;
  const auto started = std::chrono::steady_clock::now();
  for (int kill = 0; kill < kKills && !::testing::Test::HasFailure(); ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t pid = StartChild(folder, "loop", ready[1]);
    ::close(ready[1]);
    char mark = 0;
    const ssize_t got = pid > 0 ? ::read(ready[0], &mark, 1) : -1;
    ::close(ready[0]);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(got, 1) << "the child ended before its first save";
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    ::kill(pid, SIGKILL);
    const int status = WaitFor(pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child ended by itself: " << status;

    ASSERT_TRUE(fs::exists(folder / "KVL/launcher-user.ini"));
    ASSERT_TRUE(fs::exists(folder / "enbconvertor.ini"));
    const Bytes u = dir.Read(user), p = dir.Read(proxy);
    EXPECT_GE(IndexOf(userStates, u), 0) << "user file neither old nor new, " << Describe(u);
    EXPECT_GE(IndexOf(proxyStates, p), 0) << "proxy file neither old nor new, " << Describe(p);
    if (u != lastUser || p != lastProxy) ++changed;
    lastUser = u;
    lastProxy = p;

    EXPECT_EQ(fs::status(folder / "KVL/launcher-user.ini").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    checkFolder(folder / "KVL", "launcher-user.ini");
    checkFolder(folder, "enbconvertor.ini");
  }
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started);
  for (const fs::path& where : {folder, folder / "KVL"}) {
    for (const auto& entry : fs::directory_iterator(where)) leftovers += entry.is_regular_file();
  }
  leftovers -= 2;  // the two settings files
  std::cout << kKills << " kills in " << seconds.count() << " s: the files changed after "
            << changed << "; " << leftovers << " temporaries left\n";
  // Kills that always land before the first write would prove nothing.
  EXPECT_GT(changed, kKills / 20);

  // With whatever the kills left behind, the next save goes through and is exact.
  ASSERT_TRUE(SaveOnce(folder, "A"));
  EXPECT_EQ(dir.Read(user), userA);
  EXPECT_EQ(dir.Read(proxy), proxyA);
  EXPECT_EQ(fs::status(folder / "KVL/launcher-user.ini").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace launcher

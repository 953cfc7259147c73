// Starting programs without a shell, and telling addresses from local paths.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/desktop_open.h"
#include "platform/process_launch.h"
#include "testkit/scratch_dir.h"
#include "util/utf.h"

namespace launcher::platform {
namespace {

using launcher::testing::ScratchDir;

TEST(SplitParameters, SplitsAtBlanksAndDropsEmptyPieces) {
  struct Case {
    Text parameters;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {u"", {}},
      {u"a", {"a"}},
      {u"1 192.168.1.5 6 ?x=1&y=2", {"1", "192.168.1.5", "6", "?x=1&y=2"}},
      {u"  a  b ", {"a", "b"}},
      {u"$(rm -rf /) ;`id`", {"$(rm", "-rf", "/)", ";`id`"}},  // shell syntax stays text
      {u"名前 x", {"名前", "x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitParameters(c.parameters), c.args);
}

// Waits for a file that a detached child writes.
std::string WaitForFile(const std::filesystem::path& file) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(file);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (content.find("END") != std::string::npos) return content;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "timed out";
}

TEST(StartProgram, RunsANativeProgramWithArgumentsDirectoryAndEnvironment) {
  ScratchDir dir(true);
  dir.Write("client.sh",
            "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; "
            "echo \"$__COMPAT_LAYER\"; echo END; } > out.txt\n");
  ::chmod((dir.Path() / "client.sh").c_str(), 0755);
  ::setenv("__COMPAT_LAYER", "WIN7RTM 16BITCOLOR", 1);
  EXPECT_EQ(StartProgram(u"client.sh", u"7 $HOME `id` a\\b", u""), 42);
  ::unsetenv("__COMPAT_LAYER");
  EXPECT_EQ(WaitForFile(dir.Path() / "out.txt"),
            std::filesystem::canonical(dir.Path()).string() +
                "\n[7]\n[$HOME]\n[`id`]\n[a\\b]\nWIN7RTM 16BITCOLOR\nEND\n");
}

TEST(StartProgram, ReportsMissingForbiddenAndUnrunnablePrograms) {
  ScratchDir dir(true);
  dir.Write("plain.sh", "#!/bin/sh\n");  // not executable
  dir.Write("data.bin", "just data");
  dir.Write("game.exe", "MZ\x90\x00");
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path ? old_path : "";
  ::setenv("PATH", dir.Path().c_str(), 1);  // no wine here
  EXPECT_EQ(StartProgram(u"missing.exe", u"", u""), 2);
  EXPECT_EQ(StartProgram(u"", u"", u""), 2);
  EXPECT_EQ(StartProgram(u"plain.sh", u"", u""), 5);
  EXPECT_EQ(StartProgram(u"data.bin", u"", u""), 31);
  EXPECT_EQ(StartProgram(u"game.exe", u"", u""), 31);
  ::setenv("PATH", saved.c_str(), 1);
}

TEST(StartProgram, RunsAWindowsProgramThroughWineFromThePath) {
  ScratchDir dir(true);
  dir.Write("bin/wine", "#!/bin/sh\n{ for a in \"$@\"; do echo \"[$a]\"; done; echo END; } > wine.txt\n");
  ::chmod((dir.Path() / "bin/wine").c_str(), 0755);
  dir.Write("Game.exe", "MZ\x90\x00");
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path ? old_path : "";
  ::setenv("PATH", (dir.Path() / "bin").c_str(), 1);
  EXPECT_EQ(StartProgram(u"Game.exe", u"x y", u""), 42);
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(WaitForFile(dir.Path() / "wine.txt"),
            "[" + std::filesystem::canonical(dir.Path()).string() + "/Game.exe]\n[x]\n[y]\nEND\n");
}

TEST(DesktopOpen, TellsAddressesFromLocalPaths) {
  struct Case {
    Text target;
    bool url;
  };
  const Case cases[] = {
      {u"http://lan.example/setup.exe", true}, {u"https://x", true},
      {u"ftp://x/y", true},                    {u"mailto:a@b", true},
      {u"C:\\Games\\setup.msi", false},        {u"installcontrol.msi", false},
      {u"./a:b", false},                       {u"javascript:alert(1)", false},
      {u"1http://x", false},                   {u"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(LooksLikeUrl(c.target), c.url) << ToUtf8(c.target);
}

TEST(DesktopOpen, AMissingLocalFileIsAFailure) {
  ScratchDir dir(true);
  EXPECT_EQ(OpenWithDesktop(u"installcontrol.msi"), 2);
  EXPECT_EQ(OpenWithDesktop(u"sub\\installcontrol.msi"), 2);
  EXPECT_EQ(OpenWithDesktop(u""), 2);
}

}  // namespace
}  // namespace launcher::platform

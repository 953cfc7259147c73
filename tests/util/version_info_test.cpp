// Version records: the fixed version rule, the launcher's own record, the system version.
#include "util/version_info.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include "base/utf.h"
#include "platform/paths.h"
#include "platform/system_info.h"
#include "testkit/scratch_dir.h"

namespace launcher {
namespace {

TEST(FixedVersionFromValues, SplitsHighThenLowHalvesUnsigned) {
  const FixedVersionRecord r =
      FixedVersionFromValues(0x00010004, 0x00000053, 0x0002000A, 0x00030000);
  EXPECT_EQ(r.FileVersionText, u"1.4.0.83");
  EXPECT_EQ(r.ProductVersionText, u"2.10.3.0");
  EXPECT_EQ(r.FileMajor, 1);
  EXPECT_EQ(r.FileMinor, 4);
  EXPECT_EQ(r.FileBuild, 0);
  EXPECT_EQ(r.FileRevision, 83);
  EXPECT_EQ(r.ProductMajor, 2);
  EXPECT_EQ(r.ProductMinor, 10);
  EXPECT_EQ(r.ProductBuild, 3);
  EXPECT_EQ(r.ProductRevision, 0);

  const FixedVersionRecord top = FixedVersionFromValues(0xFFFFFFFF, 0xFFFF0000, 0, 0);
  EXPECT_EQ(top.FileVersionText, u"65535.65535.65535.0");
  EXPECT_EQ(top.FileMajor, 65535);
  EXPECT_EQ(top.ProductVersionText, u"0.0.0.0");
}

// The running executable's record must match the build's own numbers, with patch as the build
// field and tweak as the revision.
TEST(ReadVersionInfo, OwnExecutableCarriesTheBuildVersion) {
  const VersionRecord own = ReadVersionInfo(ExecutablePath());
  const platform::OwnVersionNumbers numbers = platform::OwnVersion();
  EXPECT_EQ(own.FileMajor, numbers.major);
  EXPECT_EQ(own.FileMinor, numbers.minor);
  EXPECT_EQ(own.FileBuild, numbers.patch);
  EXPECT_EQ(own.FileRevision, numbers.tweak);
  const Text dotted =
      FromUtf8(std::to_string(numbers.major) + "." + std::to_string(numbers.minor) + "." +
               std::to_string(numbers.patch) + "." + std::to_string(numbers.tweak));
  EXPECT_EQ(own.FileVersionText, dotted);
  EXPECT_EQ(own.ProductVersionText, dotted);
  EXPECT_EQ(own.FileVersion, dotted);
  EXPECT_EQ(own.ProductName, u"Launcher");

  // The fixed-version reader must agree with the full record on the same file.
  const FixedVersionRecord fixed = ReadFixedVersion(ExecutablePath());
  EXPECT_EQ(fixed.FileVersionText, dotted);
  EXPECT_EQ(fixed.FileRevision, numbers.tweak);
}

TEST(ReadVersionInfo, OtherFilesGiveTheEmptyRecord) {
  launcher::testing::ScratchDir dir;
  dir.Write("game.exe", "MZ not really");
  // A file with no version data, a missing file, a folder and an empty path must each yield empty
  // texts and zero numbers.
  for (const Text& path :
       {dir.TextPath() + u"game.exe", dir.TextPath() + u"missing.dll", dir.TextPath(), Text()}) {
    const VersionRecord r = ReadVersionInfo(path);
    EXPECT_EQ(r.FileVersionText, u"");
    EXPECT_EQ(r.ProductVersionText, u"");
    EXPECT_EQ(r.FileMajor, 0);
    EXPECT_EQ(r.FileRevision, 0);
    EXPECT_EQ(r.ProductName, u"");
    EXPECT_EQ(ReadFixedVersion(path).FileVersionText, u"");
  }
}

TEST(WindowsVersion, IsTheKernelReleaseAndTheNtFamily) {
  utsname names{};
  ASSERT_EQ(::uname(&names), 0);
  // Only major, minor and patch of the kernel release make up the expected version text.
  const platform::ReleaseNumbers r = platform::ParseKernelRelease(names.release);
  EXPECT_EQ(GetWindowsVersion(), FromUtf8(std::to_string(r.major) + "." + std::to_string(r.minor) +
                                          "." + std::to_string(r.patch)));
  EXPECT_EQ(GetWindowsKind(), u"winnt");
  // A value with its top bit set maps to "windos"; with that bit clear, as on the next line, it
  // maps to "winnt".
  EXPECT_EQ(WindowsKindOf(0x80000000u | 0x0A04), u"windos");
  EXPECT_EQ(WindowsKindOf(0x47BA0A06), u"winnt");
}

}  // namespace
}  // namespace launcher

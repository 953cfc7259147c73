// The launcher's own file operations on launcher paths ("\" and "/" both separate folders).
#include "util/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "base/error.h"
#include "testkit/scratch_dir.h"

namespace launcher {
namespace {

using launcher::testing::B;
using launcher::testing::ScratchDir;
namespace fs = std::filesystem;

// The number of the error an action raises, or 0.
std::int32_t RaisedNumber(const std::function<void()>& action, Text* source = nullptr) {
  // Only LauncherError is caught; any other exception escapes and fails the test.
  try {
    action();
  } catch (const LauncherError& e) {
    if (source != nullptr) *source = e.Source();
    return e.Number();
  }
  // Zero means the action raised no LauncherError, since no raised number checked here is 0.
  return 0;
}

// A folder is false even with a trailing "\" or when read-only, a name below a file is false, and
// so is the empty path.
TEST(FileExists, OnlyForThingsThatAreNotFolders) {
  ScratchDir dir;
  dir.Write("sub/file.txt", "x");
  fs::create_directory(dir.Path() / "readonly");
  fs::permissions(dir.Path() / "readonly", fs::perms::owner_read | fs::perms::owner_exec);
  const Text base = dir.TextPath();
  struct Case {
    Text path;
    bool exists;
  };
  const Case cases[] = {
      {base + u"sub/file.txt", true},
      {base + u"sub\\file.txt", true},
      {base + u"sub", false},
      {base + u"sub\\", false},
      {base + u"readonly", false},
      {base + u"missing.txt", false},
      {base + u"sub/file.txt/below", false},
      {u"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(FileExists(c.path), c.exists);
}

TEST(CreatePath, CreatesEveryLevelWithMixedSeparators) {
  ScratchDir dir;
  const Text target = dir.TextPath() + u"A\\B/C/";
  CreatePath(target);
  EXPECT_TRUE(fs::is_directory(dir.Path() / "A"));
  EXPECT_TRUE(fs::is_directory(dir.Path() / "A" / "B"));
  EXPECT_TRUE(fs::is_directory(dir.Path() / "A" / "B" / "C"));
  dir.Write("A/B/C/keep", "k");
  // When every level already exists, nothing is raised and files inside are kept.
  CreatePath(target);  // a second run changes nothing
  EXPECT_EQ(dir.Read("A/B/C/keep"), B({'k'}));
  CreatePath(dir.TextPath() + u"A\\B");  // no trailing separator
  // A path without a trailing separator and the bare root both pass without error.
  CreatePath(u"/");
}

TEST(CreatePath, RelativePathsStartAtTheSecondCharacter) {
  // The relative path is resolved against the current directory, which ScratchDir(true) provides
  // as in the log tests.
  ScratchDir dir(true);
  CreatePath(u"x\\y/z");
  EXPECT_TRUE(fs::is_directory(dir.Path() / "x" / "y" / "z"));
}

TEST(CreatePath, StopsAtTheFirstRealFailureKeepingEarlierFolders) {
  ScratchDir dir;
  dir.Write("A/file", "x");
  Text source;
  // "A\" exists, "A\file\" counts as existing (a file is in the way), "A\file\B" cannot be made.
  EXPECT_EQ(RaisedNumber([&] { CreatePath(dir.TextPath() + u"A\\file\\B\\C"); }, &source), 76);
  EXPECT_EQ(source, u"mFSO.CreatePath");
  // Nothing is made below the file that blocks the path.
  EXPECT_FALSE(fs::exists(dir.Path() / "A" / "file" / "B"));

  // Folders made before the failure stay.
  dir.Write("P/Q/blocker", "x");
  // The scan makes "P/new" and "P/new/deeper", walks ".." back to "P/Q", counts "blocker" (a file)
  // as existing, then fails to make "R".
  EXPECT_EQ(RaisedNumber([&] { CreatePath(dir.TextPath() + u"P/new/deeper/../../Q/blocker/R"); }),
            76);
  EXPECT_TRUE(fs::is_directory(dir.Path() / "P" / "new" / "deeper"));
  // An empty path fails with the same error 76.
  EXPECT_EQ(RaisedNumber([] { CreatePath(u""); }), 76);
}

TEST(CreatePath, DriveColonStartsBehindTheRootSeparator) {
  ScratchDir dir(true);
  // "C:" has no meaning here; the scan skips "C:\" itself, so the first folder made is "C:\A\",
  // whose parent "C:" is missing: path not found, and nothing is created.
  EXPECT_EQ(RaisedNumber([] { CreatePath(u"C:\\A\\B"); }), 76);
  // The failed call left no "C:" folder; once it exists, the same call builds "A" and "B" below
  // it.
  EXPECT_FALSE(fs::exists(dir.Path() / "C:"));
  fs::create_directory(dir.Path() / "C:");
  CreatePath(u"C:\\A\\B");
  EXPECT_TRUE(fs::is_directory(dir.Path() / "C:" / "A" / "B"));
}

TEST(CreateEmptyFile, MarkOverwriteAndExisting) {
  ScratchDir dir;
  const Text file = dir.TextPath() + u"Launcher\\user.ini";
  fs::create_directory(dir.Path() / "Launcher");
  // The second argument allows overwriting and the third writes the FF FE mark, as the four calls
  // below show.
  CreateEmptyFile(file, false, true);
  EXPECT_EQ(dir.Read("Launcher/user.ini"), B({0xFF, 0xFE}));

  dir.Write("Launcher/user.ini", "content");
  Text source;
  // Without overwrite, an existing file raises 58 and keeps its content.
  EXPECT_EQ(RaisedNumber([&] { CreateEmptyFile(file, false, true); }, &source), 58);
  EXPECT_EQ(source, u"mFSO.CreateEmptyFile");
  EXPECT_EQ(dir.Read("Launcher/user.ini"), B({'c', 'o', 'n', 't', 'e', 'n', 't'}));

  CreateEmptyFile(file, true, false);
  EXPECT_TRUE(dir.Read("Launcher/user.ini").empty());
  CreateEmptyFile(file, true, true);
  EXPECT_EQ(dir.Read("Launcher/user.ini"), B({0xFF, 0xFE}));

  EXPECT_EQ(RaisedNumber([&] { CreateEmptyFile(dir.TextPath() + u"none/x.ini", true, true); }), 76);
  // Error 76 means a missing folder and 70 means the path is a folder.
  EXPECT_EQ(RaisedNumber([&] { CreateEmptyFile(dir.TextPath() + u"Launcher", true, true); }), 70);
}

TEST(ReadFileBytes, EmptyMissingAndHuge) {
  ScratchDir dir;
  dir.Write("empty", "");
  dir.Write("sub/data.bin", B({0x00, 0xFF, 0x7F}));
  dir.Write("huge", "");
  // 1 << 31 is 2147483648 bytes, one past the int32 maximum; the file is sparse, so it takes
  // little disk space.
  fs::resize_file(dir.Path() / "huge", std::uintmax_t{1} << 31);  // sparse
  const Text base = dir.TextPath();

  Bytes buffer = B({1, 2, 3});
  // Reading returns a number rather than raising: 0 on success, 2 for a missing file, 3 for a
  // missing folder and 14 for the huge file; a successful read replaces the buffer, and a failed
  // one leaves it unchanged.
  EXPECT_EQ(ReadFileBytes(base + u"empty", buffer), 0);
  EXPECT_TRUE(buffer.empty());

  EXPECT_EQ(ReadFileBytes(base + u"sub\\data.bin", buffer), 0);
  EXPECT_EQ(buffer, B({0x00, 0xFF, 0x7F}));

  buffer = B({4, 5});
  EXPECT_EQ(ReadFileBytes(base + u"missing", buffer), 2);
  EXPECT_EQ(buffer, B({4, 5}));
  EXPECT_EQ(ReadFileBytes(base + u"none\\missing", buffer), 3);
  EXPECT_EQ(buffer, B({4, 5}));

  EXPECT_EQ(ReadFileBytes(base + u"huge", buffer), 14);  // not read: out of memory
  EXPECT_EQ(buffer, B({4, 5}));
}

TEST(WriteFileBytes, ReplacesTheWholeContent) {
  ScratchDir dir;
  const Text file = dir.TextPath() + u"sub\\version.ini";
  fs::create_directory(dir.Path() / "sub");
  dir.Write("sub/version.ini", "a much longer old content");
  // The old, longer content is cut, not partly overwritten, and an empty write leaves an empty
  // file.
  EXPECT_EQ(WriteFileBytes(file, B({'n', 'e', 'w'})), 0);
  EXPECT_EQ(dir.Read("sub/version.ini"), B({'n', 'e', 'w'}));
  EXPECT_EQ(WriteFileBytes(file, {}), 0);
  EXPECT_TRUE(dir.Read("sub/version.ini").empty());
  // A missing folder gives 3 and is not created.
  EXPECT_EQ(WriteFileBytes(dir.TextPath() + u"none/version.ini", B({1})), 3);
  EXPECT_FALSE(fs::exists(dir.Path() / "none"));
}

TEST(RemoveFile, DeletesOrRaises) {
  ScratchDir dir;
  dir.Write("test.tmp", "x");
  RemoveFile(dir.TextPath() + u"test.tmp");
  EXPECT_FALSE(fs::exists(dir.Path() / "test.tmp"));
  Text source;
  // Removing a file that no longer exists raises 53, while a missing folder raises 76.
  EXPECT_EQ(RaisedNumber([&] { RemoveFile(dir.TextPath() + u"test.tmp"); }, &source), 53);
  EXPECT_EQ(source, u"mFSO.RemoveFile");
  EXPECT_EQ(RaisedNumber([&] { RemoveFile(dir.TextPath() + u"none\\test.tmp"); }), 76);
}

}  // namespace
}  // namespace launcher

// The raw file operations: the Windows error codes they report, the 2 GiB read limit, and
// whole-file writes that never leave a half-written file behind.
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "testkit/scratch_dir.h"

namespace launcher::platform {
namespace {

using launcher::testing::B;
using launcher::testing::ScratchDir;
namespace fs = std::filesystem;

// Masking with 07777 keeps the permission bits plus setuid, setgid and sticky and drops the
// file-type bits, so a regular file created with 0600 compares equal to 0600u.
unsigned ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Used to show that appending changes the file in place: a replaced file would get a new inode.
ino_t InodeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// Names of files in the folder other than the expected ones: stray temporary files.
std::vector<std::string> FilesIn(const fs::path& folder) {
  // Collects every entry, temporaries included, so a stray temporary file makes the comparison
  // with the single expected name fail.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  // Directory iteration order is unspecified; sorting makes the result comparable with a literal
  // vector.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SystemCodeForErrno, MapsEachErrnoByAction) {
  struct Case {
    int error;
    FileAction action;
    std::int32_t code;
  };
  // The same errno can map to different codes by action. EEXIST gives 183 for CreateFolder but 80
  // for CreateFile, and EIO gives 30 on Read but 29 on Write. Errno 0 maps to 0.
  const Case cases[] = {
      {0, FileAction::Read, 0},
      {ENOTDIR, FileAction::Read, 3},
      {EACCES, FileAction::Write, 5},
      {EPERM, FileAction::Remove, 5},
      {EROFS, FileAction::CreateFile, 5},
      {EISDIR, FileAction::Write, 5},
      {ETXTBSY, FileAction::Write, 32},
      {EBUSY, FileAction::Remove, 32},
      {EEXIST, FileAction::CreateFolder, 183},
      {EEXIST, FileAction::CreateFile, 80},
      {ENOSPC, FileAction::Write, 112},
      {EDQUOT, FileAction::Write, 112},
      {EMFILE, FileAction::Read, 4},
      {ENFILE, FileAction::Read, 4},
      {ENOMEM, FileAction::Read, 14},
      {EIO, FileAction::Read, 30},
      {EIO, FileAction::Write, 29},
      {ENAMETOOLONG, FileAction::Read, 206},
      {EINVAL, FileAction::Write, 87},
      {ELOOP, FileAction::Read, 1921},
      {EFBIG, FileAction::Write, 223},
      {EXDEV, FileAction::Write, 31},  // no closer match
      {ENOENT, FileAction::CreateFolder, 3},
      {ENOENT, FileAction::CreateFile, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SystemCodeForErrno(c.error, c.action, "x"), c.code) << "errno " << c.error;
  }
}

// For ENOENT on Read or Remove the code depends on whether the path's folder exists: 2 when it
// exists, 3 when it does not.
TEST(SystemCodeForErrno, MissingEntryIsFileOrPathByItsFolder) {
  ScratchDir dir;
  const std::string base = dir.Path().string();
  EXPECT_EQ(SystemCodeForErrno(ENOENT, FileAction::Read, base + "/missing"), 2);
  EXPECT_EQ(SystemCodeForErrno(ENOENT, FileAction::Remove, base + "/missing"), 2);
  EXPECT_EQ(SystemCodeForErrno(ENOENT, FileAction::Read, base + "/nofolder/missing"), 3);
  // An empty path has no folder to find, so it counts as the folder case, 3.
  EXPECT_EQ(SystemCodeForErrno(ENOENT, FileAction::Read, ""), 3);
}

TEST(FileSystem, RealFailuresReportTheWindowsCodes) {
  ScratchDir dir;
  const std::string base = dir.Path().string();
  dir.Write("file", "x");
  fs::create_directory(dir.Path() / "folder");
  // Two links pointing at each other make any open fail with ELOOP, which the table above maps to
  // 1921.
  fs::create_symlink("loop-b", dir.Path() / "loop-a");
  fs::create_symlink("loop-a", dir.Path() / "loop-b");
  // 300 bytes is longer than the usual 255-byte limit for one name, so opening fails with
  // ENAMETOOLONG, which maps to 206.
  const std::string longName(300, 'n');
  Bytes buffer;

  EXPECT_EQ(CreateFolder(base + "/folder"), 183);
  EXPECT_EQ(CreateFolder(base + "/file"),
            183);  // a file in the way counts as existing, as on Windows
  EXPECT_EQ(CreateFolder(base + "/none/sub"), 3);
  // Using a regular file as a folder fails with ENOTDIR, which gives 3, the same code as a missing
  // folder.
  EXPECT_EQ(CreateFolder(base + "/file/sub"), 3);
  EXPECT_EQ(CreateFileWith(base + "/file", false, {}), 80);
  EXPECT_EQ(CreateFileWith(base + "/none/new", true, {}), 3);
  EXPECT_EQ(CreateFileWith(base + "/folder", true, {}), 5);
  EXPECT_EQ(ReadWholeFile(base + "/missing", buffer), 2);
  EXPECT_EQ(ReadWholeFile(base + "/none/missing", buffer), 3);
  EXPECT_EQ(ReadWholeFile(base + "/file/below", buffer), 3);
  EXPECT_EQ(ReadWholeFile(base + "/folder", buffer), 5);
  EXPECT_EQ(ReadWholeFile(base + "/loop-a", buffer), 1921);
  EXPECT_EQ(ReadWholeFile(base + "/" + longName, buffer), 206);
  EXPECT_EQ(DeleteFileAt(base + "/missing"), 2);
  EXPECT_EQ(DeleteFileAt(base + "/folder"), 5);
  EXPECT_EQ(WriteWholeFile(base + "/none/new", B({1})), 3);
  EXPECT_EQ(WriteWholeFile(base + "/folder", B({1})), 5);
  // The buffer started empty, and none of the failed reads put any bytes into it.
  EXPECT_TRUE(buffer.empty());
}

TEST(FileSystem, ExistingNonFolder) {
  ScratchDir dir;
  dir.Write("file", "x");
  fs::create_directory(dir.Path() / "folder");
  fs::create_symlink("file", dir.Path() / "link");
  // A dangling link counts as not existing, so the check follows links rather than looking at the
  // link itself.
  fs::create_symlink("gone", dir.Path() / "dangling");
  EXPECT_TRUE(IsExistingNonFolder((dir.Path() / "file").string()));
  EXPECT_TRUE(IsExistingNonFolder((dir.Path() / "link").string()));
  EXPECT_FALSE(IsExistingNonFolder((dir.Path() / "folder").string()));
  EXPECT_FALSE(IsExistingNonFolder((dir.Path() / "dangling").string()));
  EXPECT_FALSE(IsExistingNonFolder((dir.Path() / "missing").string()));
  EXPECT_FALSE(IsExistingNonFolder(""));
}

TEST(FileSystem, ReadOnlyFilesRefuseChangeEvenForTheSuperuser) {
  ScratchDir dir;
  const auto file = dir.Path() / "locked";
  dir.Write("locked", "old");
  // Only read bits are left. These expectations also hold when the test runs as root, who could
  // otherwise write the file.
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(WriteWholeFile(file.string(), B({'n', 'e', 'w'})), 5);
  EXPECT_EQ(CreateFileWith(file.string(), true, {}), 5);
  EXPECT_EQ(DeleteFileAt(file.string()), 5);
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
  // The refused write, overwrite and delete all left the original three bytes in place.
  EXPECT_EQ(dir.Read("locked"), B({'o', 'l', 'd'}));
}

TEST(FileSystem, ReadLeavesTheBufferAloneAtTwoGibibytes) {
  ScratchDir dir;
  const auto file = dir.Path() / "huge";
  dir.Write("huge", "");
  // Exactly 2^31 bytes is already refused, so the limit excludes a file of 2 GiB itself. The read
  // returns 14, the code that ENOMEM maps to above.
  fs::resize_file(file, std::uintmax_t{1} << 31);  // sparse: no disk space taken
  Bytes buffer = B({7, 7});
  EXPECT_EQ(ReadWholeFile(file.string(), buffer), 14);
  // Unlike a successful read, this failure keeps the buffer's earlier contents instead of clearing
  // it.
  EXPECT_EQ(buffer, B({7, 7}));
}

TEST(FileSystem, ReadGivesTheWholeFileOrAnEmptyBuffer) {
  ScratchDir dir;
  dir.Write("empty", "");
  dir.Write("data", B({0, 1, 0xFF, 0}));
  // The buffer starts with one byte so the test can see that reading an empty file clears it
  // rather than leaving old data.
  Bytes buffer = B({9});
  EXPECT_EQ(ReadWholeFile((dir.Path() / "empty").string(), buffer), 0);
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(ReadWholeFile((dir.Path() / "data").string(), buffer), 0);
  EXPECT_EQ(buffer, B({0, 1, 0xFF, 0}));
}

TEST(FileSystem, WriteReplacesKeepingModeAndLeavesNoTemporaryFile) {
  ScratchDir dir;
  const auto file = dir.Path() / "settings.ini";
  // The fourth argument is the mode for the new file. The false argument means the create fails if
  // the file already exists.
  ASSERT_EQ(CreateFileWith(file.string(), false, B({'o', 'l', 'd'}), 0600), 0);
  ASSERT_EQ(ModeOf(file), 0600u);
  ASSERT_EQ(WriteWholeFile(file.string(), B({'n', 'e', 'w', '!'})), 0);
  EXPECT_EQ(dir.Read("settings.ini"), B({'n', 'e', 'w', '!'}));
  EXPECT_EQ(ModeOf(file), 0600u);
  // A mode that differs from the earlier 0600 shows that each replacing write copies the current
  // mode, even for an empty write.
  ASSERT_EQ(::chmod(file.c_str(), 0754), 0);
  ASSERT_EQ(WriteWholeFile(file.string(), {}), 0);
  EXPECT_TRUE(dir.Read("settings.ini").empty());
  EXPECT_EQ(ModeOf(file), 0754u);
  EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"settings.ini"});
}

TEST(FileSystem, WriteNewFileTakesTheUsualPermissions) {
  ScratchDir dir;
  // With umask 022, a new file's default 0666 becomes 0644. The old mask is put back on the next
  // line so later tests are unaffected.
  const mode_t mask = ::umask(022);
  ASSERT_EQ(WriteWholeFile((dir.Path() / "new").string(), B({1, 2})), 0);
  ::umask(mask);
  EXPECT_EQ(ModeOf(dir.Path() / "new"), 0644u);
  EXPECT_EQ(dir.Read("new"), B({1, 2}));
}

// Replacing the link's path with a new file would turn the link into a regular file. Instead, the
// write goes to the target and the link stays.
TEST(FileSystem, WriteThroughALinkKeepsTheLink) {
  ScratchDir dir;
  dir.Write("real", "old");
  fs::create_symlink("real", dir.Path() / "link");
  ASSERT_EQ(WriteWholeFile((dir.Path() / "link").string(), B({'n'})), 0);
  EXPECT_TRUE(fs::is_symlink(dir.Path() / "link"));
  EXPECT_EQ(dir.Read("real"), B({'n'}));
}

// A file-size limit stops a write half way; neither the superuser nor the writer can avoid it.
class SizeLimitedWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    // The current limits are saved so TearDown can restore them.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_), 0);
    // SIGXFSZ would kill the test process by default. Ignoring it makes an oversized write fail
    // with EFBIG instead.
    previous_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved_;
    // Only the soft limit is lowered to 10 bytes, and the hard limit is kept, so TearDown can
    // raise it back without privilege.
    small.rlim_cur = 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  }
  void TearDown() override {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previous_);
  }
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST_F(SizeLimitedWrite, FailureKeepsTheOldContent) {
  ScratchDir dir;
  dir.Write("version.ini", "old");
  const Bytes big(100, 'x');
  // The 100 bytes pass the 10-byte limit, so EFBIG gives 223. The three-byte old file was written
  // before the limit mattered.
  EXPECT_EQ(WriteWholeFile((dir.Path() / "version.ini").string(), big), 223);
  EXPECT_EQ(dir.Read("version.ini"), B({'o', 'l', 'd'}));
  EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"version.ini"});
}

TEST(FileSystem, AppendAddsWithoutRewriting) {
  ScratchDir dir;
  const std::string log = (dir.Path() / "log").string();
  // The third argument is a header written only when the file is new. It comes before the first
  // data, giving FF FE then 'a'.
  ASSERT_EQ(AppendToFile(log, B({'a'}), B({0xFF, 0xFE})), 0);
  EXPECT_EQ(dir.Read("log"), B({0xFF, 0xFE, 'a'}));
  const ino_t inode = InodeOf(log);
  // On an existing file the header is not written again; only 'b' and 'c' are added.
  ASSERT_EQ(AppendToFile(log, B({'b', 'c'}), B({0xFF, 0xFE})), 0);
  EXPECT_EQ(dir.Read("log"), B({0xFF, 0xFE, 'a', 'b', 'c'}));
  EXPECT_EQ(InodeOf(log), inode);
  // A missing folder gives 3, and the append does not create the folder.
  EXPECT_EQ(AppendToFile((dir.Path() / "none" / "log").string(), B({'a'}), {}), 3);
  EXPECT_FALSE(fs::exists(dir.Path() / "none"));
}

TEST(FileSystem, CreateExclusiveOrOverwrite) {
  ScratchDir dir;
  const std::string file = (dir.Path() / "f").string();
  ASSERT_EQ(CreateFileWith(file, false, B({0xFF, 0xFE})), 0);
  // Exclusive creation of an existing file gives 80 and leaves its two bytes untouched.
  EXPECT_EQ(CreateFileWith(file, false, {}), 80);
  EXPECT_EQ(dir.Read("f"), B({0xFF, 0xFE}));
  ASSERT_EQ(CreateFileWith(file, true, {}), 0);
  EXPECT_TRUE(dir.Read("f").empty());
  // A prepared start replaces an existing file too, and keeps that file's mode.
  ::chmod(file.c_str(), 0640);
  ASSERT_EQ(CreateFileWith(file, true, B({0xFF, 0xFE})), 0);
  EXPECT_EQ(dir.Read("f"), B({0xFF, 0xFE}));
  // 0640 is owner read and write plus group read, the mode set just before the overwrite.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1)
      << "no temporary is left beside it";
}

// A new file appears with its first bytes or not at all: a process killed while creating it
// never leaves an empty file that a later read would take for another encoding.
TEST(FileSystem, CreatedFileNeverAppearsWithoutItsStart) {
  ScratchDir dir;
  // A fixed seed makes the kill delays repeat the same way on every run.
  unsigned seed = 12345;
  int created = 0;
  for (int round = 0; round < 60; ++round) {
    // Each round forks a child that creates files until the parent kills it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child never leaves this loop; only SIGKILL ends it, so it never reaches the test code
    // below.
    if (child == 0) {
      // New files one after the other, so that a kill lands inside some creation.
      for (unsigned n = 0;; ++n) {
        CreateFileWith((dir.Path() / ("u" + std::to_string(n))).string(), false,
                       B({0xFF, 0xFE}), 0600);
      }
    }
    // Advances the linear congruential generator. The sleep below is then 200 plus a value from 0
    // to 2999, that is 200 to 3199 microseconds.
    seed = seed * 1103515245u + 12345u;
    ::usleep(200 + (seed >> 16) % 3000);
    ::kill(child, SIGKILL);
    // Reaping the child ensures it has stopped before the folder is read.
    int status = 0;
    ::waitpid(child, &status, 0);
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
      const std::string name = entry.path().filename().string();
      // Files with this prefix are skipped as a killed writer's own temporaries. Every other name
      // must hold both start bytes.
      if (name.starts_with(".launcher-write-")) continue;  // a killed writer's own temporary
      ++created;
      EXPECT_EQ(dir.Read(name), B({0xFF, 0xFE})) << name << " after kill " << round;
    }
    // The folder is emptied so the next child starts again at u0 in an empty folder.
    for (const auto& entry : fs::directory_iterator(dir.Path())) fs::remove(entry.path());
  }
  // Without this check, rounds where the kill landed before any file existed would pass without
  // testing anything.
  EXPECT_GT(created, 0) << "the child never created a file";
}

}  // namespace
}  // namespace launcher::platform

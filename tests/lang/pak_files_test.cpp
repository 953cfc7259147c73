// Resource files by name: loose files first, then the ".pak" archives of the current directory
// through an index built once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "base/utf.h"
#include "lang/pak_files.h"
#include "testkit/log_reader.h"
#include "testkit/scratch_dir.h"
#include "util/activity_log.h"

namespace launcher {
namespace {

using testing::ScratchDir;

const std::filesystem::path kPaks = std::filesystem::path(LAUNCHER_TEST_DATA) / "paks";
const std::filesystem::path kKvlData =
    std::filesystem::path(LAUNCHER_TEST_DATA) / "../../kvlapi/data";

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

class PakFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_.Path() / "Launcher");
    OpenLog();
  }

  void Copy(const std::filesystem::path& from, const std::string& as) {
    std::filesystem::copy_file(from, dir_.Path() / as);
  }

  // The log's lines without their time stamps.
  std::vector<Text> LogLines() const { return testing::LogLines(dir_); }
  std::size_t Count(const Text& line) const {
    std::size_t n = 0;
    for (const Text& l : LogLines()) n += l == line;
    return n;
  }

  ScratchDir dir_{true};
  PakIndex index_;
};

TEST_F(PakFiles, ALooseFileWinsAndNoArchiveIsOpened) {
  Copy(kPaks / "first.pak", "first.pak");
  dir_.Write("Shared.txt", std::string("loose"));
  Bytes out;
  ASSERT_TRUE(LoadFile(index_, u"Shared.txt", out));
  EXPECT_EQ(Str(out), "loose");
  EXPECT_EQ(LogLines(), (std::vector<Text>{u"LoadFile: Shared.txt"}));
}

TEST_F(PakFiles, AnEmptyLooseFileIsSuccessWithNoBytes) {
  dir_.Write("empty.png", std::string());
  Bytes out{1, 2, 3};
  EXPECT_TRUE(LoadFile(index_, u"empty.png", out));
  EXPECT_TRUE(out.empty());
}

TEST_F(PakFiles, EntriesAreFoundWhateverTheCaseAndTheLastArchiveWins) {
  Copy(kPaks / "first.pak", "first.pak");
  Copy(kPaks / "second.PAK", "second.PAK");
  Copy(kPaks / "third.pak2", "third.pak2");
  Bytes out;
  ASSERT_TRUE(LoadFile(index_, u"gfx/logo.png", out));
  EXPECT_EQ(Str(out), "logo in first");

  // Both archives hold the shared name; the one the listing reached last provides it.
  const auto lines = LogLines();
  std::vector<Text> opened;
  for (const Text& line : lines)
    if (line.starts_with(u"UpdateStatus: Opening ")) opened.push_back(line);
  ASSERT_EQ(opened.size(), 2u) << "first.pak and second.PAK, never third.pak2";
  const bool secondLast = opened.back() == u"UpdateStatus: Opening ./second.PAK ...";
  EXPECT_TRUE(secondLast || opened.back() == u"UpdateStatus: Opening ./first.pak ...");
  ASSERT_TRUE(LoadFile(index_, u"SHARED.txt", out));
  EXPECT_EQ(Str(out), secondLast ? "from second" : "from first");

  EXPECT_FALSE(LoadFile(index_, u"only-third.txt", out));
  ASSERT_TRUE(LoadFile(index_, u"Only-Second.TXT", out));
  EXPECT_EQ(Str(out), "second only");
  EXPECT_EQ(Count(u"HookPakFile"), 1u) << "the folder is listed once for the run";
}

TEST_F(PakFiles, AMissingNameDoesNotListTheFolderAgain) {
  Bytes out;
  EXPECT_FALSE(LoadFile(index_, u"nowhere.png", out));
  Copy(kPaks / "first.pak", "first.pak");  // too late: the index is built
  EXPECT_FALSE(LoadFile(index_, u"Shared.txt", out));
  EXPECT_EQ(LogLines(), (std::vector<Text>{u"LoadFile: nowhere.png", u"HookPakFile",
                                            u"LoadFile: nowhere.png not found: no such file in "
                                            u"the folder and no entry of that name in its .pak "
                                            u"archives",
                                            u"LoadFile: Shared.txt",
                                            u"LoadFile: Shared.txt not found: no such file in "
                                            u"the folder and no entry of that name in its .pak "
                                            u"archives"}));
}

// A picture that cannot be had is said in the log with its reason, whichever step failed.
TEST_F(PakFiles, APictureThatCannotBeLoadedIsLoggedWithItsReason) {
  struct Row {
    const char* archive;  // copied from the support library's fixtures
    const char16_t* name;
    Text line;
  } rows[] = {
      {"notzip.pak", u"logo.png",
       u"HookPakFile: ./notzip.pak could not be read: it is damaged or no ZIP archive"},
      {"badcrc.pak", u"gfx/logo.png",
       u"LoadFile: gfx/logo.png could not be read from ./badcrc.pak: the entry is damaged (its "
       u"data or checksum is wrong)"},
      {"normal.pak", u"gfx/missing.png",
       u"LoadFile: gfx/missing.png not found: no such file in the folder and no entry of that "
       u"name in its .pak archives"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.archive);
    ScratchDir folder(true);
    std::filesystem::create_directory(folder.Path() / "Launcher");
    OpenLog();
    std::filesystem::copy_file(kKvlData / row.archive, folder.Path() / row.archive);
    PakIndex index;
    Bytes out;
    EXPECT_FALSE(LoadFile(index, row.name, out));
    const std::vector<Text> lines = testing::LogLines(folder);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), row.line), 1) << ToUtf8(lines.back());
  }
  // Without the ZIP library no archive can be read: the reason names it and its package.
  const Text missing = PakReadProblem(u"damaged", u"libzip-absent.so.9");
  EXPECT_TRUE(missing.starts_with(u"the ZIP library libzip-absent.so.9 cannot be loaded ("))
      << ToUtf8(missing);
  EXPECT_TRUE(missing.ends_with(u"); install the libzip-absent9 package")) << ToUtf8(missing);
  EXPECT_EQ(PakReadProblem(u"damaged"), u"damaged");  // the build's libzip is there
}

TEST_F(PakFiles, DamagedArchivesGiveFalseNeverBytes) {
  // badcrc.pak announces the logo's size but cannot deliver its bytes: the copy call does not
  // return the size, and the caller must not take the zero-filled buffer for the file.
  Copy(kKvlData / "badcrc.pak", "badcrc.pak");
  Copy(kKvlData / "notzip.pak", "notzip.pak");
  Copy(kKvlData / "empty.pak", "empty.pak");
  Copy(kKvlData / "truncated.pak", "truncated.pak");
  Bytes out;
  EXPECT_FALSE(LoadFile(index_, u"gfx/logo.png", out));
  // The same archive's undamaged entry still reads.
  ASSERT_TRUE(LoadFile(index_, u"readme.txt", out));
  EXPECT_EQ(out.size(), 15u * 40);
}

TEST_F(PakFiles, AnArchiveRemovedAfterIndexingYieldsFalse) {
  Copy(kPaks / "first.pak", "first.pak");
  Bytes out;
  ASSERT_TRUE(LoadFile(index_, u"Shared.txt", out));
  std::filesystem::remove(dir_.Path() / "first.pak");
  EXPECT_FALSE(LoadFile(index_, u"Shared.txt", out));
}

TEST_F(PakFiles, FolderEntriesAreNotIndexed) {
  Copy(kKvlData / "normal.pak", "normal.pak");
  Bytes out;
  EXPECT_FALSE(LoadFile(index_, u"gfx/", out));
  ASSERT_TRUE(LoadFile(index_, u"GFX/LOGO.PNG", out));
  EXPECT_EQ(out.size(), 1024u);
  EXPECT_EQ(out[255], 255);
}

// Each owner keeps its own index: one built before an archive arrived does not hide the archive
// from another.
TEST_F(PakFiles, EachIndexBelongsToItsOwnerAlone) {
  Bytes out;
  EXPECT_FALSE(LoadFile(index_, u"Shared.txt", out));
  Copy(kPaks / "first.pak", "first.pak");
  PakIndex fresh;
  ASSERT_TRUE(LoadFile(fresh, u"Shared.txt", out));
  EXPECT_EQ(Str(out), "from first");
  EXPECT_FALSE(LoadFile(index_, u"Shared.txt", out)) << "the first index was built without it";
}

}  // namespace
}  // namespace launcher

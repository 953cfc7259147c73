// Pak archives through the library, against the fixtures of data/make_fixtures.py.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/utf.h"
#include "support/kvlapi.h"
#include "testkit/scratch_dir.h"

namespace launcher {
namespace {

// Builds the UTF-16 path of a file in the test data folder, the form that the W functions take.
Text Fixture(const char* name) { return FromUtf8(std::string(LAUNCHER_TEST_DATA "/") + name); }

// "logo" is the bytes 0..255 four times (1024), "icon" is ICON padded with zeros to 64, and any
// other name is a 15-byte line repeated 40 times (600). These match the sizes in the expected
// listing.
Bytes Payload(const char* name) {  // the entry contents the fixture script writes
  const std::string n = name;
  if (n == "logo") {
    Bytes b;
    for (int r = 0; r < 4; ++r)
      for (int i = 0; i < 256; ++i) b.push_back(static_cast<std::uint8_t>(i));
    return b;
  }
  if (n == "icon") {
    Bytes b = {'I', 'C', 'O', 'N'};
    b.resize(64, 0);
    return b;
  }
  std::string s;
  for (int i = 0; i < 40; ++i) s += "Read me first.\n";
  return Bytes(s.begin(), s.end());
}

// Mirrors the entry record that the enumeration callback receives; defaulted equality lets whole
// listings be compared at once.
struct Record {
  std::int32_t kind;
  std::int32_t reserved;
  std::int64_t size;
  Text name;
  bool operator==(const Record&) const = default;
};

// Shared with Collect through the integer user argument; it records every call and decides when
// Collect stops the walk.
struct Listing {
  std::vector<Record> records;
  std::vector<Text> archives;
  std::vector<std::intptr_t> users;
  std::int32_t stop_after = -1;  // answer 0 at this call (1-based); -1: always go on
  std::int32_t stop_answer = 0;
};

// Reads the record at fixed offsets: kind at 0, reserved at 4, the 64-bit size at 8 and a
// NUL-terminated UTF-16 name at KVL_PAK_ENTRY_NAME_OFFSET. It copies the fields with memcpy, so it
// assumes no alignment, and returns 1 to go on or stop_answer at call number stop_after.
std::int32_t Collect(const kvl_wchar* archive, const void* entry, std::intptr_t user) {
  auto* listing = reinterpret_cast<Listing*>(user);
  const auto* raw = static_cast<const unsigned char*>(entry);
  Record r;
  std::memcpy(&r.kind, raw, 4);
  std::memcpy(&r.reserved, raw + 4, 4);
  std::memcpy(&r.size, raw + 8, 8);
  const auto* name = reinterpret_cast<const char16_t*>(raw + KVL_PAK_ENTRY_NAME_OFFSET);
  r.name = Text(name);
  listing->records.push_back(r);
  listing->archives.push_back(Text(archive));
  listing->users.push_back(user);
  if (static_cast<std::int32_t>(listing->records.size()) == listing->stop_after)
    return listing->stop_answer;
  return 1;
}

// Passes the listing's address as the user value so Collect can find it; the result is the count
// of entries delivered, or -1 for a refused archive.
std::int32_t Enumerate(const Text& archive, Listing& listing) {
  return Kvl().EnumFileFromPak2W(archive.c_str(), Collect,
                                 reinterpret_cast<std::intptr_t>(&listing));
}

// A null buffer with capacity 0 asks only for the size; 0 means no such file.
std::int32_t SizeOf(const Text& archive, const Text& name) {
  return Kvl().GetFileFromPakW(nullptr, 0, archive.c_str(), name.c_str());
}

TEST(KvlPak, EnumeratesEveryEntryWithItsRecord) {
  Listing listing;
  const Text archive = Fixture("normal.pak");
  // Five entries, including the folder record, which carries size 0.
  EXPECT_EQ(Enumerate(archive, listing), 5);
  const std::vector<Record> expected = {
      {KVL_PAK_KIND_FOLDER, 0, 0, u"gfx/"},
      {KVL_PAK_KIND_FILE, 0, 1024, u"gfx/logo.png"},
      {KVL_PAK_KIND_FILE, 0, 64, u"gfx/Icons/App.ico"},
      {KVL_PAK_KIND_FILE, 0, 600, u"readme.txt"},
      {KVL_PAK_KIND_FILE, 0, 6, u"图片/标志.txt"},
  };
  EXPECT_EQ(listing.records, expected);
  for (const Text& a : listing.archives) EXPECT_EQ(a, archive);
  // The user value comes back unchanged on every call.
  for (std::intptr_t u : listing.users) EXPECT_EQ(u, reinterpret_cast<std::intptr_t>(&listing));
}

TEST(KvlPak, NamesThatAreNotUtf8StillGiveText) {
  Listing listing;
  EXPECT_EQ(Enumerate(Fixture("names.pak"), listing), 2);
  ASSERT_EQ(listing.records.size(), 2u);
  EXPECT_EQ(listing.records[0].name, u"café.txt");  // CP437 0x82
  // Flagged as UTF-8 and shaped like it, but an encoded surrogate: replaced, the rest kept.
  EXPECT_EQ(listing.records[1].name, u"bad\uFFFD\uFFFD\uFFFD.txt");
  // Lookup finds the entry under the replaced name, exactly as the enumeration listed it.
  EXPECT_EQ(SizeOf(Fixture("names.pak"), u"bad\uFFFD\uFFFD\uFFFD.txt"), 3);
  // Case is ignored beyond ASCII too: É matches é.
  EXPECT_EQ(SizeOf(Fixture("names.pak"), u"CAFÉ.TXT"), 5);
}

// Any answer other than 1 (0, 2 or -1) stops after that entry, and the result counts only the
// entries delivered.
TEST(KvlPak, StopsWhenTheCallbackSaysSo) {
  for (std::int32_t answer : {0, 2, -1}) {
    Listing listing;
    listing.stop_after = 2;
    listing.stop_answer = answer;
    EXPECT_EQ(Enumerate(Fixture("normal.pak"), listing), 2) << answer;
    EXPECT_EQ(listing.records.size(), 2u);
  }
  // Without a callback the call is refused.
  EXPECT_EQ(Kvl().EnumFileFromPak2W(Fixture("normal.pak").c_str(), nullptr, 0), -1);
}

// Names match regardless of letter case and of slash direction, but only as the full path of a
// file.
TEST(KvlPak, FindsEntriesByNameAndCopiesThem) {
  struct Case {
    Text name;
    const char* payload;  // nullptr: absent
  } cases[] = {
      {u"gfx/logo.png", "logo"},
      {u"GFX/LOGO.PNG", "logo"},
      {u"gfx\\Icons\\App.ico", "icon"},
      {u"GFX\\icons/app.ICO", "icon"},
      {u"readme.txt", "readme"},
      {u"图片/标志.txt", "chinese"},
      {u"missing.txt", nullptr},
      {u"gfx/", nullptr},  // a folder is no file
      {u"gfx", nullptr},
      {u"logo.png", nullptr},  // no search by file name alone
      {u"", nullptr},
  };
  const Text archive = Fixture("normal.pak");
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.name));
    const std::int32_t size = SizeOf(archive, c.name);
    if (c.payload == nullptr) {
      EXPECT_EQ(size, 0);
      std::uint8_t scratch[2] = {7, 7};
      EXPECT_EQ(Kvl().GetFileFromPakW(scratch, 2, archive.c_str(), c.name.c_str()), 0);
      EXPECT_EQ(scratch[0], 7);
      continue;
    }
    // The Chinese entry is not covered by Payload, so its 6 bytes are listed inline.
    const Bytes expected = std::string(c.payload) == "chinese"
                               ? Bytes{0xE6, 0xA0, 0x87, 0xE5, 0xBF, 0x97}
                               : Payload(c.payload);
    ASSERT_EQ(size, static_cast<std::int32_t>(expected.size()));
    // One byte short: the size is told, nothing copied.
    Bytes small(static_cast<std::size_t>(size) - 1, 0xEE);
    EXPECT_EQ(Kvl().GetFileFromPakW(small.data(), size - 1, archive.c_str(), c.name.c_str()), size);
    EXPECT_EQ(small, Bytes(small.size(), 0xEE));
    // The launcher's second call: a buffer of exactly that size (plus a guard here).
    Bytes buffer(static_cast<std::size_t>(size) + 1, 0xEE);
    EXPECT_EQ(Kvl().GetFileFromPakW(buffer.data(), size, archive.c_str(), c.name.c_str()), size);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.end() - 1), expected);
    // The guard byte stays, so exactly size bytes are copied.
    EXPECT_EQ(buffer.back(), 0xEE);
  }
}

// Turns every slash of the fixture path into a backslash; the same archive must still list and
// look up as usual.
TEST(KvlPak, ArchivePathMayUseBackslashes) {
  std::string path = LAUNCHER_TEST_DATA "/normal.pak";
  for (char& ch : path)
    if (ch == '/') ch = '\\';
  const Text archive = FromUtf8(path);
  Listing listing;
  EXPECT_EQ(Enumerate(archive, listing), 5);
  EXPECT_EQ(SizeOf(archive, u"readme.txt"), 600);
}

// Each bad archive, a folder and an empty path are refused alike: the enumeration returns -1
// without calling back, and the lookup reports 0.
TEST(KvlPak, BadArchivesAreRefused) {
  testing::ScratchDir scratch;
  const Text folder = scratch.TextPath();
  for (const Text& archive : {Fixture("truncated.pak"), Fixture("notzip.pak"), Fixture("empty.pak"),
                              Fixture("badflag.pak"), Fixture("absent.pak"), folder, Text(u"")}) {
    SCOPED_TRACE(ToUtf8(archive));
    Listing listing;
    EXPECT_EQ(Enumerate(archive, listing), -1);
    EXPECT_TRUE(listing.records.empty());
    EXPECT_EQ(SizeOf(archive, u"readme.txt"), 0);
  }
  // A null archive path or a null entry name gives 0.
  EXPECT_EQ(Kvl().GetFileFromPakW(nullptr, 0, nullptr, u"readme.txt"), 0);
  EXPECT_EQ(Kvl().GetFileFromPakW(nullptr, 0, Fixture("normal.pak").c_str(), nullptr), 0);
  Bytes buffer(600);
  // A negative capacity is refused even though the buffer could hold the entry.
  EXPECT_EQ(Kvl().GetFileFromPakW(buffer.data(), -1, Fixture("normal.pak").c_str(), u"readme.txt"),
            0);
}

// A changed byte in a stored entry: its size is still told, but the copy fails the CRC check and
// reports 0 with the caller's buffer untouched; the other entries are unharmed.
TEST(KvlPak, CorruptEntryIsNotDelivered) {
  const Text archive = Fixture("badcrc.pak");
  Listing listing;
  EXPECT_EQ(Enumerate(archive, listing), 5);
  ASSERT_EQ(SizeOf(archive, u"gfx/logo.png"), 1024);
  Bytes buffer(1024, 0xEE);
  EXPECT_EQ(Kvl().GetFileFromPakW(buffer.data(), 1024, archive.c_str(), u"gfx/logo.png"), 0);
  EXPECT_EQ(buffer, Bytes(1024, 0xEE));
  Bytes readme(600);
  // The damaged entry does not spoil its neighbours; readme still copies in full.
  EXPECT_EQ(Kvl().GetFileFromPakW(readme.data(), 600, archive.c_str(), u"readme.txt"), 600);
  EXPECT_EQ(readme, Payload("readme"));
}

}  // namespace
}  // namespace launcher

// A snapshot answers every key read as the profile function does on the file it read: checked
// on files full of the rules' corner cases, for every section and key the function lists and
// for names it does not, then for the buffer cut and for a change made after the read.
#include "platform/profile_snapshot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf.h"
#include "platform/profile_strings.h"
#include "platform/system_locale.h"
#include "testkit/scratch_dir.h"

namespace launcher::platform {
namespace {

using launcher::testing::ScratchDir;

Bytes Utf16Le(const std::u16string& text) {
  Bytes bytes{0xFF, 0xFE};
  for (char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return bytes;
}

std::vector<Text> List(OptionalText section, const Text& path) {
  std::vector<char16_t> buffer(1 << 16);
  const std::int32_t n = GetPrivateProfileStringW(section, std::nullopt, u"", buffer.data(),
                                                  static_cast<std::int32_t>(buffer.size()), path);
  std::vector<Text> out(1);
  for (std::int32_t i = 0; i < n; ++i) {
    if (buffer[static_cast<std::size_t>(i)] == u'\0') {
      out.emplace_back();
    } else {
      out.back().push_back(buffer[static_cast<std::size_t>(i)]);
    }
  }
  out.pop_back();
  return out;
}

Text Engine(TextView section, TextView key, TextView fallback, std::int32_t size,
            const Text& path) {
  std::vector<char16_t> buffer(static_cast<std::size_t>(size));
  const std::int32_t n =
      GetPrivateProfileStringW(section, key, fallback, buffer.data(), size, path);
  return Text(buffer.data(), static_cast<std::size_t>(n));
}

TEST(ProfileSnapshot, AnswersEveryReadAsTheProfileFunction) {
  SetSystemLangIdForTesting(0x0804);
  const std::string rules =
      "top=before any section\r\n"
      "[Main]\r\nKey=plain\r\n  spaced  =  \t value with blanks \t \r\nquoted=\"in quotes\"\r\n"
      "single='one'\r\nhalf=\"open\r\nnovalue\r\nnovalue=later\r\ndup=first\r\nDUP=second\r\n"
      "empty=\r\n; comment=no\r\n[ unclosed\r\nafter=unclosed line\r\n"
      "  [Second]  trailing\r\nk=v\r\n[main]\r\nKey=from the second Main\r\nonly=here\r\n"
      "[Ärger]\r\nÄpfel=Birnen\r\n[Empty]\r\n[]\r\n=no name\r\nx=y";
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"ANSI (936)", Bytes(rules.begin(), rules.end())},
      {"UTF-8", [&] {
         const std::string withMark = "\xEF\xBB\xBF" + rules;
         return Bytes(withMark.begin(), withMark.end());
       }()},
      {"UTF-16LE", Utf16Le(FromUtf8(rules) + u"\r\n[中文]\r\n键=值\r\n")},
      {"LF only", [&] {
         std::string lf;
         for (char c : rules)
           if (c != '\r') lf += c;
         return Bytes(lf.begin(), lf.end());
       }()},
      {"empty", Bytes{}},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    dir.Write("rules.ini", c.bytes);
    const Text path = dir.TextPath() + u"rules.ini";
    const ProfileSnapshot snapshot(path);
    std::vector<Text> sections = List(std::nullopt, path);
    for (const Text extra : {u"MAIN", u" main ", u"ärger", u"Missing", u""})
      sections.push_back(extra);
    int reads = 0;
    for (const Text& section : sections) {
      std::vector<Text> keys = List(TextView(section), path);
      for (const Text extra : {u"key", u" KEY ", u"novalue", u"dup", u"äpfel", u"absent", u""})
        keys.push_back(extra);
      for (const Text& key : keys) {
        for (const Text fallback : {u"", u"default  ", u"\"quoted\"  "}) {
          EXPECT_EQ(snapshot.GetString(section, key, fallback, 65500),
                    Engine(section, key, fallback, 65500, path))
              << c.name << " [" << ToUtf8(section) << "] " << ToUtf8(key);
          ++reads;
        }
      }
      // Cut to the buffer as the function cuts.
      for (const std::int32_t size : {1, 3}) {
        EXPECT_EQ(snapshot.GetString(section, u"Key", u"defaulted", size),
                  Engine(section, u"Key", u"defaulted", size, path))
            << c.name << " size " << size;
      }
    }
    EXPECT_GT(reads, 50) << c.name;
  }
  // The cases above hold what they mean to test.
  dir.Write("rules.ini", cases[2].bytes);
  const ProfileSnapshot utf16(dir.TextPath() + u"rules.ini");
  EXPECT_EQ(utf16.GetString(u"main", u"key", u"", 100), u"plain");
  EXPECT_EQ(utf16.GetString(u"Main", u"only", u"-", 100), u"-");
  EXPECT_EQ(utf16.GetString(u"Main", u"novalue", u"-", 100), u"-");
  EXPECT_EQ(utf16.GetString(u"Main", u"after", u"-", 100), u"unclosed line");
  EXPECT_EQ(utf16.GetString(u"ÄRGER", u"äpfel", u"-", 100), u"Birnen");
  EXPECT_EQ(utf16.GetString(u"中文", u"键", u"-", 100), u"值");
  // Near misses of a key, through the profile function itself, which passes over lines that
  // clearly hold another key without decoding them.
  const Text path = dir.TextPath() + u"rules.ini";
  for (const auto& [key, value] : std::vector<std::pair<Text, Text>>{
           {u"Ke", u"-"}, {u"Keys", u"-"}, {u"kEY", u"plain"}, {u"spaced", u"value with blanks"},
           {u"space", u"-"}, {u"DUP", u"first"}, {u"d", u"-"}, {u"", u"-"}}) {
    EXPECT_EQ(Engine(u"Main", key, u"-", 100, path), value) << ToUtf8(key);
  }
  SetSystemLangIdForTesting(std::nullopt);
}

// A section is interpreted only as far as the keys asked so far: reads that jump between
// sections, come back for earlier keys and ask for later ones, in a section long enough for its
// index to grow, still answer as the function. The UTF-16 file has lone CR and LF breaks, a
// U+0000 inside a line, a name beyond ASCII after ASCII ones were indexed, a key repeated far
// below its first line, and an odd last byte.
TEST(ProfileSnapshot, AnswersReadsInAnyOrderAsTheProfileFunction) {
  SetSystemLangIdForTesting(0x0804);
  std::u16string text = u"[A]\r\nfirst=1\rlone=cr\nlf=only\r\nnul=before";
  text += u'\0';
  text += u"after\r\n";
  for (int i = 0; i < 300; ++i) {
    const std::u16string n = FromUtf8(std::to_string(i));
    text += u"k" + n + u"=" + n + (i == 150 ? u"\r\n\u212Aelvin=k\r\nÄ=a\r\n" : u"\r\n");
  }
  text += u"first=repeated\r\n[B]\r\nfirst=b\r\nk7=b7\r\n";
  Bytes bytes = Utf16Le(text);
  bytes.push_back(0x41);
  ScratchDir dir;
  dir.Write("order.ini", bytes);
  const Text path = dir.TextPath() + u"order.ini";
  const ProfileSnapshot snapshot(path);
  const std::vector<std::pair<Text, Text>> reads = {
      {u"A", u"k20"},  {u"B", u"k7"},   {u"A", u"K5"},     {u"A", u"lone"},  {u"A", u"nul"},
      {u"A", u"k299"}, {u"A", u"first"}, {u"A", u"kelvin"}, {u"A", u"ä"},     {u"A", u"absent"},
      {u"B", u"first"}, {u"A", u"k151"}, {u"A", u"lf"},     {u"A", u"k0"},    {u"B", u"absent"}};
  for (const auto& [section, key] : reads) {
    EXPECT_EQ(snapshot.GetString(section, key, u"-", 100), Engine(section, key, u"-", 100, path))
        << ToUtf8(section) << " " << ToUtf8(key);
  }
  // What the reads above rest on.
  EXPECT_EQ(snapshot.GetString(u"A", u"first", u"-", 100), u"1");
  EXPECT_EQ(snapshot.GetString(u"A", u"nul", u"-", 100), u"before");
  EXPECT_EQ(snapshot.GetString(u"A", u"k299", u"-", 100), u"299");
  SetSystemLangIdForTesting(std::nullopt);
}

// Where a section ends is found either by the header search or by reading the section's lines
// up to the next header, whichever comes first; and "name=value" lines are read at once when the
// "=" lies among their first sixteen units. Each sequence of reads starts on a fresh snapshot and
// must answer as the function: a key of the next section or of a later section of the same name
// is never taken for one of the section read, and lines near the fast reading's limits (the "="
// at unit 8, 15 and 16, a blank or ";" or "[" before it, a line ending the file) read as the
// function reads them.
TEST(ProfileSnapshot, SectionEndsAndNameValueLinesAsTheProfileFunction) {
  SetSystemLangIdForTesting(0x0804);
  const std::u16string text =
      u"[A]\r\na=1\r\n01234567=eight\r\n0123456789ABCDE=fifteen\r\n0123456789ABCDEF=sixteen\r\n"
      u"name =blank before\r\n;01234567=comment\r\n[01234567=no header\r\n\tTab=lead\r\n"
      u"k= \t spaced value \t\r\n[B]\r\nb=2\r\nshared=B\r\n[A]\r\nc=3\r\n[C]\r\nz=last";
  const std::vector<std::vector<std::pair<Text, Text>>> sequences = {
      {{u"A", u"b"}, {u"B", u"b"}, {u"A", u"c"}, {u"C", u"z"}},
      {{u"B", u"shared"}, {u"A", u"shared"}, {u"A", u"a"}, {u"C", u"c"}},
      {{u"A", u"a"}, {u"C", u"z"}, {u"A", u"k"}, {u"B", u"c"}},
      {{u"A", u"01234567"}, {u"A", u"0123456789abcde"}, {u"A", u"0123456789ABCDEF"},
       {u"A", u"name"}, {u"A", u";01234567"}, {u"A", u"[01234567"}, {u"A", u"tab"}, {u"A", u"k"}},
      {{u"C", u"z"}, {u"A", u"z"}, {u"B", u"z"}},
  };
  ScratchDir dir;
  dir.Write("ends.ini", Utf16Le(text));
  const Text path = dir.TextPath() + u"ends.ini";
  for (std::size_t i = 0; i < sequences.size(); ++i) {
    const ProfileSnapshot snapshot(path);
    for (const auto& [section, key] : sequences[i]) {
      EXPECT_EQ(snapshot.GetString(section, key, u"-", 100), Engine(section, key, u"-", 100, path))
          << "sequence " << i << " [" << ToUtf8(section) << "] " << ToUtf8(key);
    }
  }
  // What the sequences rest on.
  const ProfileSnapshot snapshot(path);
  EXPECT_EQ(snapshot.GetString(u"A", u"b", u"-", 100), u"-");
  EXPECT_EQ(snapshot.GetString(u"A", u"0123456789ABCDEF", u"-", 100), u"sixteen");
  EXPECT_EQ(snapshot.GetString(u"A", u"name", u"-", 100), u"blank before");
  EXPECT_EQ(snapshot.GetString(u"A", u"[01234567", u"-", 100), u"no header");
  EXPECT_EQ(snapshot.GetString(u"A", u"k", u"-", 100), u"spaced value");
  EXPECT_EQ(snapshot.GetString(u"C", u"z", u"-", 100), u"last");
  SetSystemLangIdForTesting(std::nullopt);
}

TEST(ProfileSnapshot, IsOneReadAndANewOneSeesAChange) {
  ScratchDir dir;
  dir.Write("a.ini", std::string("[S]\r\nk=old\r\n"));
  const Text path = dir.TextPath() + u"a.ini";
  const ProfileSnapshot before(path);
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"new", path));
  EXPECT_EQ(before.GetString(u"S", u"k", u"", 100), u"old");
  EXPECT_EQ(ProfileSnapshot(path).GetString(u"S", u"k", u"", 100), u"new");
  EXPECT_EQ(ProfileSnapshot(dir.TextPath() + u"missing.ini").GetString(u"S", u"k", u"d", 100),
            u"d");
}

}  // namespace
}  // namespace launcher::platform

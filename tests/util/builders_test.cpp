// The byte and text accumulators.
#include "util/builders.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "testkit/scratch_dir.h"

namespace launcher {
namespace {

using launcher::testing::B;

// An empty block adds nothing to Count, so two real blocks give Count 2 and a Total of 6 bytes.
TEST(CArrayBuilder, JoinsBlocksInOrderIgnoringEmptyOnes) {
  CArrayBuilder builder;
  Bytes first = B({1, 2, 3, 4});
  builder.Append(first).Append({}).Append(B({5, 6}));
  // Changing the source after appending leaves the result starting with 1, so the builder keeps
  // its own bytes.
  first[0] = 99;  // the builder took a copy
  EXPECT_EQ(builder.ToArray(), B({1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(builder.Count(), 2);
  EXPECT_EQ(builder.Total(), 6);

  builder.Reset();
  EXPECT_TRUE(builder.ToArray().empty());
  EXPECT_EQ(builder.ToString(), u"");
  EXPECT_EQ(builder.Count(), 0);
  // ToString reads the bytes as UTF-16LE, so 0x41 0x00 gives "A".
  builder.Append(B({0x41, 0x00, 0x42, 0x00}));
  EXPECT_EQ(builder.ToString(), u"AB");
}

TEST(CArrayBuilder, LengthTakesAPrefix) {
  const Bytes ten = B({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  struct Case {
    std::int32_t length;
    Bytes result;
  };
  // Length -1 takes the whole array, 10 takes all ten bytes, and 0 and -7 both take nothing.
  const Case cases[] = {{3, B({0, 1, 2})}, {10, ten}, {-1, ten}, {0, {}}, {-7, {}}};
  for (const auto& c : cases) {
    CArrayBuilder builder;
    builder.Append(ten, c.length);
    EXPECT_EQ(builder.ToArray(), c.result) << c.length;
  }
  CArrayBuilder builder;
  try {
    // 11 is one past the ten bytes, so error 5 is raised and the check below shows nothing was
    // appended.
    builder.Append(ten, 11);
    ADD_FAILURE() << "a length beyond the array was accepted";
  } catch (const LauncherError& e) {
    EXPECT_EQ(e.Number(), 5);
  }
  EXPECT_EQ(builder.Count(), 0);
}

TEST(CArrayBuilder, ToStringDropsAnOddLastByte) {
  CArrayBuilder builder;
  // 0x2D 0x4E is one whole unit, 0x4E2D; the stray 0x41 cannot form a unit and is dropped.
  builder.Append(B({0x2D, 0x4E, 0x41}));  // U+4E2D then half a unit
  EXPECT_EQ(builder.ToString(), u"中");
}

TEST(CStringBuilder, JoinsPartsAndLines) {
  CStringBuilder builder;
  builder.AppendLine(u"a").Append(u"b");
  EXPECT_EQ(builder.ToString(), u"a\r\nb");
  // Count is 3 while the joined text "a\r\nb" has four units, so Count does not count characters.
  EXPECT_EQ(builder.Count(), 3);
  builder.Reset();
  EXPECT_EQ(builder.ToString(), u"");
  EXPECT_TRUE(builder.ToArray().empty());
  builder.Append(u"AB");
  EXPECT_EQ(builder.ToArray(), B({0x41, 0x00, 0x42, 0x00}));
  // The explicit length 2 keeps the leading zero unit, which shows up as two zero bytes.
  builder.Append(Text(u"\0中", 2));
  EXPECT_EQ(builder.ToArray(), B({0x41, 0x00, 0x42, 0x00, 0x00, 0x00, 0x2D, 0x4E}));
}

TEST(CStringBuilder, AnsiConversions) {
  CStringBuilder builder;
  builder.Append(u"中文").Append(u"A");
  EXPECT_EQ(builder.ToAnsiArrayByCP(936), B({0xD6, 0xD0, 0xCE, 0xC4, 0x41}));
  // LCID 0x0804 gives the same bytes as code page 936, while 0x0404 gives different ones, so
  // ToAnsiArray chooses the code page from the language id.
  EXPECT_EQ(builder.ToAnsiArray(0x0804), B({0xD6, 0xD0, 0xCE, 0xC4, 0x41}));
  EXPECT_EQ(builder.ToAnsiArray(0x0404), B({0xA4, 0xA4, 0xA4, 0xE5, 0x41}));  // Big5
  // Code page 1252 has no Chinese characters, so each becomes "?" while "A" is kept.
  EXPECT_EQ(builder.ToAnsiArrayByCP(1252), B({'?', '?', 'A'}));  // unmappable: default char
  builder.Reset();
  builder.Append(u"caf\u00e9");
  EXPECT_EQ(builder.ToAnsiArray(0x0409), B({'c', 'a', 'f', 0xE9}));
}

TEST(CStringBuilder, EmptyConversionResultIsAnError) {
  CStringBuilder empty;
  CStringBuilder text;
  text.Append(u"x");
  // One case is an empty builder with a valid code page, the other is text with code page 12345;
  // both must raise error 5 naming ToAnsiArrayByCP.
  for (const auto& [builder, cp] : {std::pair{&empty, 936}, std::pair{&text, 12345}}) {
    try {
      builder->ToAnsiArrayByCP(cp);
      ADD_FAILURE() << "no error for code page " << cp;
    } catch (const LauncherError& e) {
      EXPECT_EQ(e.Number(), 5);
      EXPECT_EQ(e.Source(), u"CStringBuilder.ToAnsiArrayByCP");
    }
  }
}

}  // namespace
}  // namespace launcher

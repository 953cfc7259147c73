/*
 * Tests XMLPickTagPosW, which finds the content of the element with a given tag name in UTF-16
 * text. The PickTag helper copies both strings into zero-terminated buffers and calls the
 * function. It presets every out-value so that any slot left unwritten shows up. The table test
 * checks the content's 0-based start, its length and its text against the substring of the input.
 * The second test covers tags and pointers the function must refuse, and null out-pointers, which
 * it accepts.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/utf.h"
#include "support/kvlapi.h"

namespace launcher {
namespace {

// One call's outcome: the return value (1 found, 0 not), and the content's start and length in
// UTF-16 units.
struct Pick {
  std::int32_t result, start, length;
};

// Each text lives in a heap block ending right at its terminator, so a sanitized build catches
// any read past it.
Pick PickTag(const Text& text, const Text& tag, std::int32_t offset) {
  std::vector<char16_t> t(text.begin(), text.end());
  t.push_back(0);
  std::vector<char16_t> g(tag.begin(), tag.end());
  g.push_back(0);
  // -7 is a value the function never reports, so a path that forgets to write start or length
  // fails the comparisons.
  Pick p{-7, -7, -7};
  std::int32_t value = 77;
  p.result = Kvl().XMLPickTagPosW(&p.start, &p.length, t.data(), g.data(), &value, offset);
  // The fifth argument goes in as 77 and must come back as 0 on every call, found or not.
  EXPECT_EQ(value, 0);
  return p;
}

TEST(KvlXmlPickTag, FindsElementContent) {
  struct Case {
    const char* what;
    Text text;
    Text tag;
    // 1-based search position, with 0 and negatives read as 1. In "<a>1</a><a>2</a>" the second
    // "<a>" is unit 9 counted from 1, so offset 9 finds "2" at 11. Offset 9 in the 8-unit
    // "<a>1</a>" is the terminator and finds nothing.
    std::int32_t offset;
    // Counted in UTF-16 units from the text's start. In "<update><newver>1.0.5</newver>…",
    // "<update>" and "<newver>" are 8 units each, so the content starts at 16 and its length is 5.
    std::int32_t start;  // -1: not found
    Text content;
  } cases[] = {
      {"update reply",
       u"<update><newver>1.0.5</newver><downurl>http://x/setup.exe</downurl></update>", u"newver",
       1, 16, u"1.0.5"},
      {"outer element", u"<update><newver>1</newver></update>", u"update", 1, 8,
       u"<newver>1</newver>"},
      {"absent", u"<update><newver>1</newver></update>", u"downurl", 1, -1, u""},
      {"empty text", u"", u"a", 1, -1, u""},
      {"offset 0 means 1", u"<a>1</a><a>2</a>", u"a", 0, 3, u"1"},
      {"negative offset means 1", u"<a>1</a><a>2</a>", u"a", -5, 3, u"1"},
      {"offset skips first", u"<a>1</a><a>2</a>", u"a", 2, 11, u"2"},
      {"offset at a tag", u"<a>1</a><a>2</a>", u"a", 9, 11, u"2"},
      {"offset past the end", u"<a>1</a>", u"a", 100, -1, u""},
      {"offset at the terminator", u"<a>1</a>", u"a", 9, -1, u""},
      {"nested same name", u"<a>x<a>y</a>z</a>", u"a", 1, 3, u"x<a>y</a>z"},
      {"attributes", u"<a href=\"x>y\" id='1'>v</a>", u"a", 1, 21, u"v"},
      {"blank after name", u"<a\n>v</a\t>", u"a", 1, 4, u"v"},
      {"self-closing", u"<x/><a/>tail", u"a", 1, 8, u""},
      {"self-closing with blank and attr", u"<a id=\"1\" /><a>2</a>", u"a", 1, 12, u""},
      {"empty content", u"<a></a>", u"a", 1, 3, u""},
      {"unclosed", u"<a>text", u"a", 1, -1, u""},
      {"unclosed outer, closed inner", u"<a>1<a>2</a>", u"a", 1, 7, u"2"},
      {"unterminated start tag", u"<a href='x>", u"a", 1, -1, u""},
      {"stray end tag first", u"</a><a>1</a>", u"a", 1, 7, u"1"},
      {"names compared exactly, not as prefix", u"<newversion>9</newversion><newver>1</newver>",
       u"newver", 1, 34, u"1"},
      {"names are case-sensitive", u"<NewVer>1</NewVer>", u"newver", 1, -1, u""},
      {"comments are skipped", u"<!-- <a>no</a> --><a>yes</a>", u"a", 1, 21, u"yes"},
      {"cdata is skipped", u"<![CDATA[<a>no</a>]]><a>yes</a>", u"a", 1, 24, u"yes"},
      {"unterminated comment", u"<!-- <a>no</a>", u"a", 1, -1, u""},
      {"chinese", u"说明<版本>1.2</版本>", u"版本", 1, 6, u"1.2"},
      {"chinese content", u"<msg>新版本可用</msg>", u"msg", 1, 5, u"新版本可用"},
      {"outside the bmp counts in units", u"\U0001F600<a>x</a>", u"a", 1, 5, u"x"},
      {"lt at the end", u"<a>1</a><", u"a", 1, 3, u"1"},
      {"end tag cut off", u"<a>1</a", u"a", 1, -1, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Pick p = PickTag(c.text, c.tag, c.offset);
    // A miss has one fixed form: result 0, start -1, length 0.
    if (c.start < 0) {
      EXPECT_EQ(p.result, 0);
      EXPECT_EQ(p.start, -1);
      EXPECT_EQ(p.length, 0);
    } else {
      EXPECT_EQ(p.result, 1);
      EXPECT_EQ(p.start, c.start);
      // ASSERT ends the case on a wrong length before substr can run with a bad length.
      ASSERT_EQ(p.length, static_cast<std::int32_t>(c.content.size()));
      EXPECT_EQ(
          c.text.substr(static_cast<std::size_t>(p.start), static_cast<std::size_t>(p.length)),
          c.content);
    }
  }
}

TEST(KvlXmlPickTag, RefusesUnusableArguments) {
  // The text holds matching-looking elements, so only the tag's own form can cause the refusal:
  // empty, or containing '>', '/', a space or '<'.
  for (const Text& tag : {Text(u""), Text(u"a>"), Text(u"/a"), Text(u"a b"), Text(u"<a")}) {
    const Pick p = PickTag(u"<a>1</a><a b>2</a>", tag, 1);
    EXPECT_EQ(p.result, 0) << ToUtf8(tag);
    EXPECT_EQ(p.start, -1);
  }
  std::int32_t start = 5, length = 5;
  // A null text or tag yields 0, and start and length are still reset to -1 and 0. A null fifth
  // argument is accepted.
  EXPECT_EQ(Kvl().XMLPickTagPosW(&start, &length, nullptr, u"a", nullptr, 1), 0);
  EXPECT_EQ(start, -1);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(Kvl().XMLPickTagPosW(&start, &length, u"<a>1</a>", nullptr, nullptr, 1), 0);
  // Absent out-arguments are allowed; the result still tells.
  EXPECT_EQ(Kvl().XMLPickTagPosW(nullptr, nullptr, u"<a>1</a>", u"a", nullptr, 1), 1);
}

}  // namespace
}  // namespace launcher

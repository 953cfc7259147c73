// The program's own UTF-8 edge: well-formed text round-trips, ill-formed input is replaced.
#include <gtest/gtest.h>

#include "base/utf.h"

namespace launcher {
namespace {

TEST(Utf, WellFormedTextRoundTrips) {
  const Text texts[] = {u"", u"A", u"版本过低", u"\U0001F3B5 music", Text(u"a\0b", 3),
                        u"\u00e9\u0800\uffff"};
  for (const Text& t : texts) EXPECT_EQ(FromUtf8(ToUtf8(t)), t);
  EXPECT_EQ(ToUtf8(u"\u00e9"), "\xC3\xA9");
  EXPECT_EQ(ToUtf8(u"\U0001F3B5"), "\xF0\x9F\x8E\xB5");
}

TEST(Utf, IllFormedInputBecomesReplacementCharacters) {
  struct Case {
    std::string bytes;
    Text text;
  };
  const Case cases[] = {
      {"\xFF", u"\uFFFD"},
      {"a\xC3", u"a\uFFFD"},                    // truncated sequence at the end
      {"\xC0\x80", u"\uFFFD\uFFFD"},            // overlong NUL
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\xE6\x96x", u"\uFFFDx"},                // one maximal subpart, then the ASCII byte
  };
  for (const auto& c : cases) EXPECT_EQ(FromUtf8(c.bytes), c.text) << c.bytes.size();
  EXPECT_EQ(ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(ToUtf8(u"x\xDC00"), "x\xEF\xBF\xBD");
}

}  // namespace
}  // namespace launcher

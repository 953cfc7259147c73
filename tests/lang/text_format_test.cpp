// Placeholder filling: each argument's step works on the result of the one before.
#include "lang/text_format.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/utf.h"

namespace launcher {
namespace {

// name labels the case in the trace; args[i] fills {i+1}.
struct FormatCase {
  const char* name;
  Text pattern;
  std::vector<Text> args;
  Text expected;
};

TEST(FormatText, PlaceholderTable) {
  // Arguments fill placeholders one at a time: {1} gets args[0] throughout the text, then {2} gets
  // args[1] in that result, and so on, so a value holding {k} is filled later only when k is above
  // its own number.
  const std::vector<Text> ten = {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i", u"j"};
  std::vector<Text> tenWithTen = ten;
  // Step 1 puts "{10}" in the text and step 10 replaces it with "j", giving <j>.
  tenWithTen[0] = u"{10}";
  const FormatCase cases[] = {
      {"repeated placeholder", u"{1}-{2}-{1}", {u"3", u"7"}, u"3-7-3"},
      {"placeholder without argument stays", u"{1}-{2}-{1}", {u"3"}, u"3-{2}-3"},
      {"no arguments", u"{1} {2}", {}, u"{1} {2}"},
      {"value filled by the next step", u"{1}", {u"{2}", u"x"}, u"x"},
      {"value not filled by an earlier step", u"{2}", {u"a", u"{1}"}, u"{1}"},
      {"{10} is not {1} followed by 0", u"{10}{1}", ten, u"ja"},
      {"{10} inside the first argument", u"<{1}>", tenWithTen, u"<j>"},
      {"{1} inside the tenth argument stays",
       u"{10}",
       {u"a", u"", u"", u"", u"", u"", u"", u"", u"", u"{1}"},
       u"{1}"},
      {"placeholders are exact", u"{ 1}{01}{1 }{1", {u"x"}, u"{ 1}{01}{1 }{1"},
      {"value holding its own placeholder", u"{1}{1}", {u"{1}"}, u"{1}{1}"},
      {"empty value removes", u"a{1}b", {u""}, u"ab"},
      {"null characters survive", Text(u"a\0{1}", 5), {Text(u"\0x", 2)}, Text(u"a\0\0x", 4)},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatText(c.pattern, c.args), c.expected) << ToUtf8(FormatText(c.pattern, c.args));
  }
}

}  // namespace
}  // namespace launcher

// Text lookup over small language files: where each fallback finds a text, when an empty value
// counts as absent, what a missing text shows, and how a "rel" chain that never ends is stopped.
#include "lang/text_lookup.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/utf.h"
#include "lang/language_file.h"
#include "lang/language_id.h"
#include "lang_fixture.h"

namespace launcher {
namespace {

using testing::ChainSections;
using testing::LangFixture;

// One row: language is the current language id, defaultText is passed to the lookup when set, and
// fatalAt, when set, means the lookup must stop with the loop message and an empty text.
struct LookupCase {
  const char* name;
  std::u16string file;  // empty: no language file at all
  std::uint16_t language;
  std::int32_t id;
  std::optional<Text> defaultText;
  Text expected;
  std::optional<Text> fatalAt;  // the section named on the fatal message's last line
};

// A Default section that only lists the offered languages and holds no texts.
const std::u16string kOffered = u"[Default]\nlang=0804,0409\n";

// In the loop rows the message names the section where the walk stopped: 0002 for 0001 and 0002
// naming each other, 0A04 for the loop behind 0004.
std::vector<LookupCase> Cases() {
  // Search order the rows show: the language's own section and its rel chain, then the primary
  // language's section and chain (0004 for both 0C04 and 7C04), then Default, then each language
  // in Default's lang list with empty items skipped. An empty value counts as absent. When nothing
  // answers, a given default is returned, even an empty one, else the key.
  return {
      {"own section",
       u"[Default]\nlang=0804,0409\n1F000002=default\n[0409]\n1F000002=own\n",
       0x0409,
       0x1F000002,
       {},
       u"own",
       {}},
      {"parent through rel",
       u"[0C04]\nrel=0404\n[0404]\n10010102=from 0404\n",
       0x0C04,
       0x10010102,
       {},
       u"from 0404",
       {}},
      {"grandparent through rel",
       u"[1404]\nrel=0C04\n[0C04]\nrel=0404\n[0404]\n10010102=deep\n",
       0x1404,
       0x10010102,
       {},
       u"deep",
       {}},
      {"primary language when the section is missing",
       u"[0004]\n10010102=primary\n",
       0x0C04,
       0x10010102,
       {},
       u"primary",
       {}},
      {"rel of the primary language",
       u"[0004]\nrel=0804\n[0804]\n10010102=via primary\n",
       0x0C04,
       0x10010102,
       {},
       u"via primary",
       {}},
      {"own chain before the primary language",
       u"[0C04]\nrel=0404\n[0404]\nx=1\n[0004]\n10010102=primary\n[0804]\n10010102=no\n",
       0x0C04,
       0x10010102,
       {},
       u"primary",
       {}},
      {"Default for any language",
       u"[Default]\nlang=0804,0409\n0F000000=setup.msi\n",
       0x0411,
       0x0F000000,
       {},
       u"setup.msi",
       {}},
      {"Default before the offered languages",
       u"[Default]\nlang=0804,0409\n1F000003=default\n[0804]\n1F000003=zh\n",
       0x0411,
       0x1F000003,
       {},
       u"default",
       {}},
      {"second offered language when the first lacks it",
       u"[Default]\nlang=,0804,,0409,\n[0804]\nx=1\n[0409]\n1F000003=en\n",
       0x0411,
       0x1F000003,
       {},
       u"en",
       {}},
      {"empty value is taken from the parent",
       u"[0C04]\nrel=0404\n10010102=\n[0404]\n10010102=parent\n",
       0x0C04,
       0x10010102,
       {},
       u"parent",
       {}},
      {"empty value everywhere shows the key",
       u"[Default]\nlang=0804,0409\n10010102=\n[0409]\n10010102=\n",
       0x0409,
       0x10010102,
       {},
       u"10010102",
       {}},
      {"missing text shows its eight-digit key", kOffered, 0x0409, 0x1F000013, {}, u"1F000013", {}},
      {"missing text gives the default",
       kOffered,
       0x0409,
       0x0F000000,
       Text(u"installcontrol.msi"),
       u"installcontrol.msi",
       {}},
      {"an empty default is a default", kOffered, 0x0409, 0x01000101, Text(), u"", {}},
      {"missing file shows the key", u"", 0x0804, 0x10010102, {}, u"10010102", {}},
      {"font key", u"[0804]\nfont=SimSun,9,134\n", 0x0804, -1, {}, u"SimSun,9,134", {}},
      {"bgclr from Default",
       u"[Default]\nbgclr=&HFFFFFF\n",
       0x0804,
       -2,
       Text(u"-1"),
       u"&HFFFFFF",
       {}},
      {"missing font shows FFFFFFFF", kOffered, 0x0804, -1, {}, u"FFFFFFFF", {}},
      {"missing bgclr shows FFFFFFFE", kOffered, 0x0804, -2, {}, u"FFFFFFFE", {}},
      {"negative ID in two's complement",
       u"[0804]\n80000000=top bit\n",
       0x0804,
       static_cast<std::int32_t>(0x80000000u),
       {},
       u"top bit",
       {}},
      {"names and keys in lower case still match",
       u"[0c04]\nrel=0404\n[0404]\n1f00000a=lower\n",
       0x0C04,
       0x1F00000A,
       {},
       u"lower",
       {}},
      {"a five-digit section is another section",
       u"[10804]\n1F000001=wrong\n",
       0x0804,
       0x1F000001,
       {},
       u"1F000001",
       {}},
      {"placeholders come back unfilled",
       u"[0804]\n1F000011=版本 {1}: {2}\n",
       0x0804,
       0x1F000011,
       {},
       u"版本 {1}: {2}",
       {}},
      // A chain stops at the first section holding the text; it is fatal only past 100 sections.
      {"chain of 100 sections ends normally",
       u"[7C01]\nrel=1000\n" + ChainSections(0x1000, 100, u""),
       0x7C01,
       0x1F000004,
       {},
       u"1F000004",
       {}},
      {"text in the 101st section of a chain is found",
       u"[7C01]\nrel=1000\n" + ChainSections(0x1000, 101, u"1F000004=far\n"),
       0x7C01,
       0x1F000004,
       {},
       u"far",
       {}},
      {"chain of 101 sections without the text is fatal",
       u"[7C01]\nrel=1000\n" + ChainSections(0x1000, 101, u""),
       0x7C01,
       0x1F000004,
       {},
       u"",
       u"1064"},
      {"two sections naming each other", u"[0001]\nrel=0002\n[0002]\nrel=0001\n", 0x0001,
       0x1F000004, Text(u"never"), u"", u"0002"},
      {"loop behind the primary language",
       u"[0004]\nrel=0A04\n[0A04]\nrel=0004\n",
       0x7C04,
       0x1F000004,
       {},
       u"",
       u"0A04"},
      {"loop is not reached when the text is found first",
       u"[0001]\nrel=0002\n[0002]\nrel=0001\n1F000004=found\n",
       0x0001,
       0x1F000004,
       {},
       u"found",
       {}},
  };
}

// Each row gets a fresh fixture; an empty file string writes no language file, so lookup must cope
// with its absence.
TEST(TextLookup, FallbackChainTable) {
  for (const LookupCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    LangFixture fixture;
    if (!c.file.empty()) fixture.WriteLanguageFile(c.file);
    fixture.language.id = c.language;
    // An empty optional means no default, so a missing text shows its key.
    const TextLookupResult r = TryLookupText(fixture.Texts(), c.id, c.defaultText);
    EXPECT_EQ(ToUtf8(r.text), ToUtf8(c.expected));
    if (c.fatalAt) {
      ASSERT_TRUE(r.fatalMessage.has_value());
      // The whole message is compared, including the section on its last line.
      EXPECT_EQ(ToUtf8(*r.fatalMessage), ToUtf8(FatalLoopMessage(*c.fatalAt)));
    } else {
      EXPECT_FALSE(r.fatalMessage.has_value());
    }
  }
}

TEST(TextLookup, FatalLoopMessageIsTheBilingualText) {
  EXPECT_EQ(ToUtf8(FatalLoopMessage(u"0002")),
            "检测到 Launcher/launcher-lang.ini 中有致命的循环嵌套!\n"
            "A fatal loop recursion is detected in Launcher/launcher-lang.ini!\n0002");
}

TEST(TextLookup, KeysAndSections) {
  // Keys are the id's eight uppercase hex digits as unsigned, so -3 is FFFFFFFD; only -1 and -2
  // get the names font and bgclr. Sections are the id as four uppercase hex digits.
  EXPECT_EQ(TextKey(0), u"00000000");
  EXPECT_EQ(TextKey(0x1F00000A), u"1F00000A");
  EXPECT_EQ(TextKey(-1), u"font");
  EXPECT_EQ(TextKey(-2), u"bgclr");
  EXPECT_EQ(TextKey(-3), u"FFFFFFFD");
  EXPECT_EQ(LanguageSection(0x0804), u"0804");
  EXPECT_EQ(LanguageSection(0xFC04), u"FC04");
}

// Every lookup reads the file anew: a change on disk shows at the next lookup.
TEST(TextLookup, SeesTheFileAsItIsNow) {
  LangFixture fixture;
  fixture.language.id = 0x0409;
  fixture.WriteLanguageFile(u"[0409]\n10010102=Start\n");
  // The second write changes the answer with the same fixture.
  EXPECT_EQ(LookupText(fixture.Texts(), 0x10010102), u"Start");
  fixture.WriteLanguageFile(u"[0409]\n10010102=Play\n");
  EXPECT_EQ(LookupText(fixture.Texts(), 0x10010102), u"Play");
}

// One reader may serve lookups for one language after another (the language list and a change
// of language share it): every answer is the one a lookup with a reader of its own gives, while
// the languages asked for come and go in any order, their sections and primary languages mixed.
TEST(TextLookup, OneReaderAnswersForLanguageAfterLanguage) {
  LangFixture fixture;
  fixture.WriteLanguageFile(
      u"[Default]\nlang=0804,0409\n1F000003=default\n[0804]\n10010102=zh\n[0409]\n10010102=en\n"
      u"1F000003=en only\n[0C04]\nrel=0404\n[0404]\n10010102=tw\n[0004]\n1F000003=primary\n"
      u"[1404]\nrel=0C04\n1F000003=mo\n");
  const std::uint16_t languages[] = {0x0C04, 0x0409, 0x1404, 0x0411,
                                     0x0C04, 0x0004, 0x0804, 0x1404};
  // One reader is built before the loop and kept for every language and id; each of its answers is
  // compared with a lookup through fixture.Texts() for the same language.
  const LanguageFileReader reader(fixture.AppPath());
  for (const std::uint16_t language : languages) {
    for (const std::int32_t id : {0x10010102, 0x1F000003, 0x1F000004}) {
      fixture.language.id = language;
      const TextLookupResult shared = TryLookupText(reader, language, id);
      const TextLookupResult own = TryLookupText(fixture.Texts(), id);
      EXPECT_EQ(ToUtf8(shared.text), ToUtf8(own.text)) << std::hex << language << " " << id;
      EXPECT_FALSE(shared.fatalMessage.has_value());
    }
  }
  // What the comparison rests on.
  fixture.language.id = 0x0C04;
  EXPECT_EQ(LookupText(reader, fixture.language, 0x10010102), u"tw");
  // The chain 0C04, 0404 lacks 1F000003, so the primary-language section 0004 answers before
  // Default's "default".
  EXPECT_EQ(LookupText(reader, fixture.language, 0x1F000003), u"primary");
  fixture.language.id = 0x1404;
  EXPECT_EQ(LookupText(reader, fixture.language, 0x1F000003), u"mo");
  // 1404 has its own 1F000003, and for 10010102 follows rel to 0C04 and then to 0404.
  EXPECT_EQ(LookupText(reader, fixture.language, 0x10010102), u"tw");
}

// LookupText hands a fatal chain to the language's handler, which must end the program; here it
// throws instead so that the test survives.
TEST(TextLookup, FatalChainGoesToTheHandler) {
  LangFixture fixture;
  fixture.WriteLanguageFile(u"[0001]\nrel=0002\n[0002]\nrel=0001\n");
  fixture.language.id = 0x0001;
  Text seen;
  // Records the message and throws, so LookupText never returns here.
  fixture.language.onFatalLoop = [&](TextView message) {
    seen = Text(message);
    throw std::runtime_error("ended");
  };
  EXPECT_THROW(LookupText(fixture.Texts(), 0x1F000004, Text(u"default")), std::runtime_error);
  // The handler got the same text the table test expects as fatalMessage for this loop.
  EXPECT_EQ(seen, FatalLoopMessage(u"0002"));
}

// The real program ends once the message is closed, even under a handler that returns.
TEST(TextLookupDeathTest, FatalChainEndsTheProcess) {
  // The threadsafe style starts the child by re-running the test binary instead of forking the
  // current process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  LangFixture fixture;
  fixture.WriteLanguageFile(u"[0001]\nrel=0002\n[0002]\nrel=0001\n");
  fixture.language.id = 0x0001;
  EXPECT_EXIT(
      {
        fixture.language.onFatalLoop = [](TextView) {};
        LookupText(fixture.Texts(), 0x1F000004);
      },
      ::testing::ExitedWithCode(1), "");
}

TEST(PickXmlTag, ContentOrErrorMarker) {
  const Text answer =
      u"<r><update>1</update><newver>2.1.0</newver><downurl>http://h/x</downurl></r>";
  // Gives the text between <tag> and </tag> of the element found from the given start.
  EXPECT_EQ(PickXmlTag(answer, u"newver", 1), u"2.1.0");
  EXPECT_EQ(PickXmlTag(answer, u"downurl", 1), u"http://h/x");
  EXPECT_EQ(PickXmlTag(answer, u"update", 1), u"1");
  // ^ERROR marks a missing element or empty input, while an element with no content gives an empty
  // Text.
  EXPECT_EQ(PickXmlTag(answer, u"missing", 1), u"^ERROR");
  EXPECT_EQ(PickXmlTag(u"", u"update", 1), u"^ERROR");
  EXPECT_EQ(PickXmlTag(u"<a></a>", u"a", 1), u"");
  // A start beyond the only element finds nothing.
  EXPECT_EQ(PickXmlTag(u"<a>x</a>", u"a", 3), u"^ERROR");
}

}  // namespace
}  // namespace launcher

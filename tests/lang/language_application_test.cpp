// The language application against a recording view, without widgets: what a language file
// gives each window (look, title, logo, icon, captions, the update button), in which order, and
// which failing steps are passed over.
#include "lang/language_application.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/utf.h"
#include "config/settings.h"
#include "lang/language_id.h"
#include "lang/text_ids.h"
#include "lang/text_lookup.h"
#include "lang_fixture.h"
#include "util/app_info.h"

namespace launcher {
namespace {

using testing::LangFixture;
namespace id = text_id;

// Records every call as one line ("caption lbID=User"); a step can be made to fail.
class RecordingView final : public MainWindowLanguageView {
 public:
  void SetLook(const LanguageLook& l) override {
    look = l;
    calls.push_back("look");
  }
  void SetTitle(TextView title) override { Record("title " + ToUtf8(title)); }
  void SetLogo(const Bytes& image) override {
    Record("logo " + std::string(image.begin(), image.end()));
  }
  void SetIcon(const Bytes& iconFile) override {
    Record("icon " + std::string(iconFile.begin(), iconFile.end()));
  }
  void SetCaption(ControlName control, TextView caption) override {
    std::string name(control.name);
    if (control.index >= 0) name += "(" + std::to_string(control.index) + ")";
    Record("caption " + name + "=" + ToUtf8(caption));
  }
  void ShowUpdateButton(bool shown) override { Record(shown ? "update shown" : "update hidden"); }

  std::vector<std::string> calls;
  LanguageLook look;
  std::string failOn;  // a call that begins so raises, as a window refusing it would

 private:
  void Record(std::string call) {
    calls.push_back(call);
    if (!failOn.empty() && call.rfind(failOn, 0) == 0) throw LauncherError(5, u"refused", u"test");
  }
};

// A plain window: only its look.
class LookOnlyView final : public LanguageView {
 public:
  void SetLook(const LanguageLook& l) override {
    look = l;
    ++looks;
  }
  LanguageLook look;
  int looks = 0;
};

class LanguageApplicationTest : public ::testing::Test {
 protected:
  // The application's services over the fixture's folder and language.
  LanguageServices Services() {
    return LanguageServices{lang_.AppPath(), lang_.language, pakIndex_, updateEnabled_};
  }
  // A file offering 0409 whose section holds `lines` ("key=value\n" each).
  void Language(const std::u16string& lines) {
    lang_.WriteLanguageFile(u"[Default]\nlang=0409\n[0409]\n" + lines);
  }
  static std::u16string Line(std::int32_t textId, const std::u16string& value) {
    const Text key = TextKey(textId);
    return std::u16string(key.begin(), key.end()) + u"=" + value + u"\n";
  }
  // The calls that begin with `prefix`, in order.
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& call : view_.calls)
      if (call.rfind(prefix, 0) == 0) out.push_back(call);
    return out;
  }

  LangFixture lang_;
  PakIndex pakIndex_;
  bool updateEnabled_ = false;
  RecordingView view_;
};

TEST(LanguageFont, FieldsAndTheirLimits) {
  struct Case {
    Text value;
    Text name;
    std::int32_t size, charset;
  };
  const Case cases[] = {
      {u"", u"", 0, 0},
      {u"Tahoma", u"Tahoma", 0, 0},
      {u"Tahoma,9", u"Tahoma", 9, 0},
      {u"SimSun,9,134", u"SimSun", 9, 134},
      {u",12,", u"", 12, 0},
      {u"Arial,9,1,extra", u"Arial", 9, 1},
  };
  for (const Case& c : cases) {
    const LanguageFont font = ParseLanguageFont(c.value);
    EXPECT_EQ(font.name, c.name) << ToUtf8(c.value);
    EXPECT_EQ(font.size, c.size) << ToUtf8(c.value);
    EXPECT_EQ(font.charset, c.charset) << ToUtf8(c.value);
  }
  EXPECT_THROW(ParseLanguageFont(u"Arial,99999999999"), LauncherError);
  EXPECT_THROW(ParseLanguageFont(u"Arial,9,-99999999999"), LauncherError);
}

TEST(BackgroundColour, StoredRedLowBecomesRgbAndNonColoursAreNone) {
  EXPECT_EQ(ParseBackgroundColour(u"255"), 0xFF0000u);
  EXPECT_EQ(ParseBackgroundColour(u"16711680"), 0x0000FFu);
  EXPECT_EQ(ParseBackgroundColour(u"16777215"), 0xFFFFFFu);
  EXPECT_EQ(ParseBackgroundColour(u"-1"), std::nullopt);
  EXPECT_EQ(ParseBackgroundColour(u"16777216"), std::nullopt);
  EXPECT_THROW(ParseBackgroundColour(u"99999999999"), LauncherError);
}

// What reaches the view of each font and colour value: parts out of range stay as they are,
// and a value that cannot be read at all counts as absent (the character set then becomes 0).
TEST_F(LanguageApplicationTest, TheLookKeepsWhatTheFileDoesNotSet) {
  struct Case {
    const char* name;
    std::u16string font, colour;  // empty: no such line
    std::optional<Text> fontName;
    std::optional<std::int32_t> fontSize, charset;
    std::optional<std::uint32_t> colourRgb;
  };
  const Case cases[] = {
      {"nothing set", u"", u"", {}, {}, 0, {}},
      {"all set", u"SimSun,9,134", u"255", u"SimSun", 9, 134, 0xFF0000},
      {"size 200 is the largest", u"Big,200", u"-1", u"Big", 200, 0, {}},
      {"size over 200 stays", u"Big,201,1", u"", u"Big", {}, 1, {}},
      {"size 0 and a negative set stay", u"Arial,0,-1", u"", u"Arial", {}, {}, {}},
      {"unreadable font and colour", u"Arial,99999999999", u"99999999999", {}, {}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Language((c.font.empty() ? u"" : Line(id::kFont, c.font)) +
             (c.colour.empty() ? u"" : Line(id::kBackgroundColour, c.colour)));
    LookOnlyView view;
    ApplyLanguage(Services(), 0x0409, view);
    EXPECT_EQ(view.looks, 1);
    EXPECT_EQ(view.look.fontName, c.fontName);
    EXPECT_EQ(view.look.fontSize, c.fontSize);
    EXPECT_EQ(view.look.charset, c.charset);
    EXPECT_EQ(view.look.colour, c.colourRgb);
    EXPECT_EQ(lang_.language.id, 0x0409);
  }
}

TEST_F(LanguageApplicationTest, TheMainWindowGetsItsTextsInTheFormsOrder) {
  updateEnabled_ = true;
  lang_.Dir().Write("logo.png", std::string("LOGO"));
  lang_.Dir().Write("app.ico", std::string("ICON"));
  Language(Line(id::kWindowTitle, u"Game {1}") + Line(id::kLogoFile, u"logo.png") +
           Line(id::kIconFile, u"app.ico") + Line(id::kStartClientCaption, u"&C.Start") +
           Line(id::kRegGenderFemaleCaption, u"Female") + Line(id::kNetFrameCaption, u"Network") +
           Line(id::kCheckUpdateCaption, u"Update"));
  ApplyLanguage(Services(), 0x0409, view_);

  const std::vector<std::string> head(view_.calls.begin(), view_.calls.begin() + 4);
  EXPECT_EQ(head, (std::vector<std::string>{"look", "title Game " + ToUtf8(GetOwnVersionText()),
                                            "logo LOGO", "icon ICON"}));
  const std::vector<std::string> captions = Calls("caption ");
  ASSERT_EQ(captions.size(), 22u);
  // Captions the file lacks show their text's key, except the two frames with built-in ones.
  EXPECT_EQ(captions[0], "caption lbVersionTitle=" + ToUtf8(TextKey(id::kVersionTitleCaption)));
  EXPECT_EQ(captions[4], "caption cmStartClient=&C.Start");
  EXPECT_EQ(captions[16], "caption opRegGender(1)=Female");
  EXPECT_EQ(captions[19], "caption frNet=Network");
  EXPECT_EQ(captions[20], "caption frD3D=Direct3D 版本设置");
  EXPECT_EQ(captions[21], "caption cmCheckUpdate=Update");
  EXPECT_EQ(view_.calls.end()[-2], "update shown");
  EXPECT_EQ(view_.calls.back(), "caption cmCheckUpdate=Update");
}

TEST_F(LanguageApplicationTest, WithoutTheUpdateCheckTheButtonIsHiddenAndKeepsItsCaption) {
  updateEnabled_ = false;
  Language(Line(id::kCheckUpdateCaption, u"Update"));
  ApplyLanguage(Services(), 0x0409, view_);
  EXPECT_EQ(view_.calls.back(), "update hidden");
  EXPECT_TRUE(Calls("caption cmCheckUpdate").empty());
}

TEST_F(LanguageApplicationTest, NoFileNamedOrFoundMeansNoLogoOrIcon) {
  Language(Line(id::kLogoFile, u"missing.png"));
  ApplyLanguage(Services(), 0x0409, view_);
  EXPECT_TRUE(Calls("logo").empty());
  EXPECT_TRUE(Calls("icon").empty());
  EXPECT_EQ(Calls("title").size(), 1u);
}

// A step the window refuses is passed over; every later step still runs. A refused update
// button takes its caption with it (one step).
TEST_F(LanguageApplicationTest, ARefusedStepIsPassedOver) {
  updateEnabled_ = true;
  Language(Line(id::kWindowTitle, u"Game"));
  ApplyLanguage(Services(), 0x0409, view_);
  const std::vector<std::string> all = view_.calls;
  ASSERT_EQ(all.back(), "caption cmCheckUpdate=" + ToUtf8(TextKey(id::kCheckUpdateCaption)));
  for (const char* refused : {"title", "caption lbID", "caption frNet", "update"}) {
    SCOPED_TRACE(refused);
    RecordingView view;
    view.failOn = refused;
    ApplyLanguage(Services(), 0x0409, view);
    const bool update = std::string(refused) == "update";
    EXPECT_EQ(view.calls, update ? std::vector<std::string>(all.begin(), all.end() - 1) : all);
  }
}

}  // namespace
}  // namespace launcher

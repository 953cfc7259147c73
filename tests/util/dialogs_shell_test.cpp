// Message-box styles, captions and owners; the shell's success rule.
#include <gtest/gtest.h>

#include "base/error.h"
#include "testkit/recording_services.h"
#include "util/dialogs.h"
#include "util/shell.h"

namespace launcher {
namespace {

using testing::RecordingMessageBox;
using testing::RecordingShell;

// Style numbers follow the message-box constants, for example 52 = 4 (Yes/No) + 48 (warning icon)
// and 36 = 4 + 32 (question icon).
TEST(MessageStyle, DecodesButtonsIconsAndDefaults) {
  struct Case {
    std::int32_t style;
    std::vector<std::int32_t> buttons;
    MessageIcon icon;
    std::int32_t defaultButton;
    std::int32_t escapeButton;
  };
  // Escape gives Cancel when the set has it, otherwise No, otherwise the first button, as the
  // Abort/Retry/Ignore row shows.
  const Case cases[] = {
      {16, {IDOK}, MessageIcon::Error, IDOK, IDOK},
      {52, {IDYES, IDNO}, MessageIcon::Warning, IDYES, IDNO},
      {36 | MB_DEFBUTTON2, {IDYES, IDNO}, MessageIcon::Question, IDNO, IDNO},
      {64, {IDOK}, MessageIcon::Information, IDOK, IDOK},
      {MB_YESNOCANCEL | MB_DEFBUTTON3,
       {IDYES, IDNO, IDCANCEL},
       MessageIcon::None,
       IDCANCEL,
       IDCANCEL},
      {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, MessageIcon::None, IDABORT, IDABORT},
      {MB_RETRYCANCEL | MB_ICONERROR, {IDRETRY, IDCANCEL}, MessageIcon::Error, IDRETRY, IDCANCEL},
      {MB_OKCANCEL, {IDOK, IDCANCEL}, MessageIcon::None, IDOK, IDCANCEL},
      // An unknown button set shows OK alone; a default beyond the buttons stays on the first.
      {0x0E | MB_DEFBUTTON3, {IDOK}, MessageIcon::None, IDOK, IDOK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    const MessageStyle s = DecodeMessageStyle(c.style);
    EXPECT_EQ(s.buttons, c.buttons);
    EXPECT_EQ(s.icon, c.icon);
    EXPECT_EQ(s.defaultButton, c.defaultButton);
    EXPECT_EQ(s.escapeButton, c.escapeButton);
  }
}

// An empty caption counts as no caption, so both of the first two calls show the application
// title.
TEST(ShowMessage, CaptionDefaultsToTheApplicationTitle) {
  RecordingMessageBox box;
  ShowMessage(box, u"a", 16);
  ShowMessage(box, u"b", 16, u"");
  ShowMessage(box, u"c", 16, u"Own caption");
  ASSERT_EQ(box.Shown().size(), 3u);
  EXPECT_EQ(box.Shown()[0].caption, u"Launcher");
  EXPECT_EQ(box.Shown()[1].caption, u"Launcher");
  EXPECT_EQ(box.Shown()[2].caption, u"Own caption");
  EXPECT_EQ(box.Shown()[2].text, u"c");
  EXPECT_EQ(box.Shown()[2].style, 16);
}

// Without a given owner, the window active at the moment of the call becomes the owner, or null
// when none is active.
TEST(ShowMessage, OwnerIsTheActiveWindowOrTheGivenOne) {
  RecordingMessageBox box;
  auto* active = reinterpret_cast<WindowHandle>(0x1000);
  auto* given = reinterpret_cast<WindowHandle>(0x2000);
  ShowMessage(box, u"none active", 0);
  box.SetActiveWindow(active);
  ShowMessage(box, u"active", 0);
  ShowMessageFor(box, given, u"given", 0);
  ASSERT_EQ(box.Shown().size(), 3u);
  EXPECT_EQ(box.Shown()[0].owner, nullptr);
  EXPECT_EQ(box.Shown()[1].owner, active);
  EXPECT_EQ(box.Shown()[2].owner, given);
}

// Only one answer is scripted, so later calls get the style's escape button: No for 52, OK for 16.
TEST(ShowMessage, ReturnsTheScriptedButtonThenTheEscapeButton) {
  RecordingMessageBox box;
  box.Answer(IDYES);
  EXPECT_EQ(ShowMessage(box, u"q", 52), IDYES);
  EXPECT_EQ(ShowMessage(box, u"q", 52), IDNO);
  EXPECT_EQ(ShowMessage(box, u"q", 16), IDOK);
}

// 33 and 42 are returned unchanged, while 0, 2, 31 and 32 each raise error 5; 32 is the highest
// failing value.
TEST(OpenWithShell, ResultsAbove32AreReturnedOthersRaiseInvalidArgument) {
  RecordingShell shell;
  for (std::int32_t result : {33, 42}) {
    shell.SetResult(result);
    EXPECT_EQ(OpenWithShell(shell, u"installcontrol.msi", SW_SHOWNORMAL), result);
  }
  for (std::int32_t result : {0, 2, 31, 32}) {
    SCOPED_TRACE(result);
    shell.SetResult(result);
    try {
      OpenWithShell(shell, u"installcontrol.msi", SW_SHOWNORMAL);
      ADD_FAILURE() << "no error raised";
    } catch (const LauncherError& e) {
      EXPECT_EQ(e.Number(), 5);
      EXPECT_EQ(e.Source(), u"mAPI.OpenWithShell");
    }
  }
  // All six calls reached the shell, failing ones included, so the result is judged only after the
  // call.
  ASSERT_EQ(shell.Calls().size(), 6u);
  // OpenWithShell records execute as false, while ShellRun below records it as true.
  EXPECT_FALSE(shell.Calls()[0].execute);
  EXPECT_EQ(shell.Calls()[0].file, u"installcontrol.msi");
  EXPECT_EQ(shell.Calls()[0].showMode, SW_SHOWNORMAL);
}

TEST(ShellRun, PassesEverythingThroughAndReturnsTheResultUnexamined) {
  RecordingShell shell(2);
  auto* owner = reinterpret_cast<WindowHandle>(0x3000);
  // The result 2 comes back unchanged even though OpenWithShell would reject it.
  EXPECT_EQ(ShellRun(shell, owner, u"open", u"Game.exe", u"a b", u"", 1), 2);
  ASSERT_EQ(shell.Calls().size(), 1u);
  const auto& call = shell.Calls()[0];
  EXPECT_TRUE(call.execute);
  EXPECT_EQ(call.owner, owner);
  EXPECT_EQ(call.verb, u"open");
  EXPECT_EQ(call.file, u"Game.exe");
  EXPECT_EQ(call.parameters, u"a b");
  EXPECT_EQ(call.directory, u"");
}

}  // namespace
}  // namespace launcher

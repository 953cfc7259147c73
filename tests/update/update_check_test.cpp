// The update button's whole path in-process: a real server on loopback, the language file in a
// scratch folder, and the message-box and shell doubles.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/utf.h"
#include "lang/language_id.h"
#include "loopback_http_server.h"
#include "platform/event_loop.h"
#include "testkit/recording_services.h"
#include "testkit/scratch_dir.h"
#include "update/http_client.h"
#include "update/update_check.h"
#include "util/dialogs.h"

namespace launcher {
namespace {

using testing::LoopbackHttpServer;
using testing::RecordingMessageBox;
using testing::RecordingShell;

// Two distinct fake handles. Offers and the warnings that follow them are owned by kOwner, while
// the up-to-date and failure boxes go to the active window, kActive.
const WindowHandle kOwner = reinterpret_cast<WindowHandle>(0x1000);
const WindowHandle kActive = reinterpret_cast<WindowHandle>(0x2000);

// The wait clock of the network wait, real except for the pending events, which run `onEvents`.
class EventHook final : public platform::WaitClock {
 public:
  explicit EventHook(std::function<void()> onEvents) : onEvents_(std::move(onEvents)) {}
  // Time stands at 0 and Sleep returns at once. Only ProcessPendingEvents does anything: it counts
  // its calls and runs the callback, which lets a test act while the checker waits.
  std::int64_t NowMs() override { return 0; }
  void Sleep(std::uint32_t) override {}
  void ProcessPendingEvents() override {
    ++calls;
    onEvents_();
  }
  int calls = 0;

 private:
  std::function<void()> onEvents_;
};

// One server serves the whole suite. Each test gets a fresh scratch folder holding the language
// file, fresh recorders and its own checker.
class UpdateCheckTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new LoopbackHttpServer; }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(server_->Running()) << "the test server (python3) did not start";
    // Three texts by id. The {1} in the offer takes the new version, as in "Version 1.0.6 is out."
    dir_.Write("Launcher/launcher-lang.ini",
               "[Default]\r\n1F000013=Version {1} is out. Download it?\r\n"
               "1F000014=You have the newest version.\r\n1F000015=The update check failed.\r\n");
    boxes_.SetActiveWindow(kActive);
  }

  // Serves the answer under a fresh name and runs the check against it.
  UpdateOutcome Check(const std::string& answer, const Text& gameVersion = u"1.0.5") {
    // served_ counts up, so the first check serves answer1.xml and the next answer2.xml, and each
    // check reads its own document.
    const std::string name = "answer" + std::to_string(++served_) + ".xml";
    server_->Serve(name, answer);
    return CheckAt(server_->Url("/file/" + name), gameVersion);
  }
  UpdateOutcome CheckAt(const Text& url, const Text& gameVersion = u"1.0.5") {
    // Built for each check from language_, so a test that changes language_.id between checks gets
    // texts in the new language.
    const TextSource texts{appPath_, language_};
    // Boxes and shell go through the InUse pointers, so a case can swap in fresh recorders; the
    // clock goes through clock_ the same way.
    return checker_.Check(kOwner, UpdateSettings{u"Launcher", url}, gameVersion,
                          UpdateCheckServices{texts, limits_, *boxesInUse_, *shellInUse_, *clock_});
  }

  void ExpectOneMessage(const Text& text, std::int32_t style, WindowHandle owner) {
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    const MessageRequest& shown = boxes_.Shown()[0];
    EXPECT_EQ(shown.text, text);
    EXPECT_EQ(shown.style, style);
    EXPECT_EQ(shown.owner, owner);
    EXPECT_EQ(shown.caption, u"Launcher");
  }
  void ExpectFailureMessage() {
    ExpectOneMessage(u"The update check failed.", MB_ICONWARNING, kActive);
    EXPECT_TRUE(shell_.Calls().empty());
  }

  static LoopbackHttpServer* server_;
  testing::ScratchDir dir_;
  RecordingMessageBox boxes_;
  // Where the checks' boxes go: the fixture's, or a case's own.
  MessageBoxService* boxesInUse_ = &boxes_;
  RecordingShell shell_;
  ShellService* shellInUse_ = &shell_;
  const Text appPath_ = dir_.TextPath();
  CurrentLanguage language_;
  HttpLimits limits_{1000, 2000, 1 << 20};
  UpdateChecker checker_;
  platform::SystemWaitClock systemClock_;
  // The system clock by default; the busy tests point this at an EventHook.
  platform::WaitClock* clock_ = &systemClock_;
  int served_ = 0;
};

LoopbackHttpServer* UpdateCheckTest::server_ = nullptr;

TEST_F(UpdateCheckTest, NewerVersionAskedAndOpenedOnYes) {
  boxes_.Answer(IDYES);
  // Spaces around both values are trimmed: the offer says 1.0.6 and the shell gets the bare
  // address.
  EXPECT_EQ(Check("<update><newver> 1.0.6 </newver><downurl> http://dl.example/setup.exe "
                  "</downurl></update>"),
            UpdateOutcome::NewerOpened);
  ExpectOneMessage(u"Version 1.0.6 is out. Download it?", MB_YESNO | MB_ICONQUESTION, kOwner);
  ASSERT_EQ(shell_.Calls().size(), 1u);
  // The address is opened, not executed, with show mode 1.
  EXPECT_FALSE(shell_.Calls()[0].execute);
  EXPECT_EQ(shell_.Calls()[0].file, u"http://dl.example/setup.exe");
  EXPECT_EQ(shell_.Calls()[0].showMode, 1);
}

TEST_F(UpdateCheckTest, NewerVersionDeclinedOpensNothing) {
  boxes_.Answer(IDNO);
  EXPECT_EQ(Check("<update><newver>2.0</newver><downurl>https://dl.example/</downurl></update>"),
            UpdateOutcome::NewerDeclined);
  EXPECT_EQ(boxes_.Shown().size(), 1u);
  EXPECT_TRUE(shell_.Calls().empty());
}

TEST_F(UpdateCheckTest, SameOrOlderVersionIsUpToDate) {
  // Each value is no newer than the game's 1.0.5, so each gives the up-to-date box. Each round
  // gets fresh boxes, so the count of one holds for each value.
  for (const std::string newver : {"1.0.5", "1.0.4", "Game:1.0.5", "1.0"}) {
    SCOPED_TRACE(newver);
    RecordingMessageBox boxes;
    boxesInUse_ = &boxes;
    boxes.SetActiveWindow(kActive);
    EXPECT_EQ(Check("<update><newver>" + newver +
                    "</newver><downurl>http://dl.example/</downurl></update>"),
              UpdateOutcome::UpToDate);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, u"You have the newest version.");
    EXPECT_EQ(boxes.Shown()[0].style, MB_ICONINFORMATION);
    EXPECT_EQ(boxes.Shown()[0].owner, kActive);
  }
}

TEST_F(UpdateCheckTest, AnswersInOtherEncodingsAreRead) {
  const std::string doc =
      "<update><newver>1.1</newver><downurl>http://dl.example/</downurl></update>";
  // UTF-16 little endian: the FF FE byte order mark, then each ASCII character followed by a zero
  // byte.
  std::string utf16 = "\xFF\xFE";
  for (char c : doc) utf16 += std::string{c, '\0'};
  // Also tests a UTF-8 byte order mark, and a document with noise before it and a second update
  // after it. substr(8) drops the leading <update>, which the noise supplies, and the 1.1 offer
  // shows that the first update element is the one read.
  for (const std::string& answer : {"\xEF\xBB\xBF" + doc, utf16, "<xml>noise<update>" +
                                        doc.substr(8) + "<update><newver>9</newver></update>"}) {
    RecordingMessageBox boxes;
    boxesInUse_ = &boxes;
    boxes.Answer(IDNO);
    EXPECT_EQ(Check(answer), UpdateOutcome::NewerDeclined);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, u"Version 1.1 is out. Download it?");
  }
}

TEST_F(UpdateCheckTest, FailedAnswersShowTheFailureMessage) {
  // A missing value, an oversized version, or a download address that is a path, a file,
  // javascript or a hostless address ends in Failed rather than an offer.
  const std::string cases[] = {
      "<html>no update here</html>",
      "<update><downurl>http://dl.example/</downurl></update>",  // no newver: not "up to date"
      "<update><newver>9.0</newver></update>",                    // no downurl
      "<update><newver>99999999999</newver><downurl>http://dl.example/</downurl></update>",
      // A download address that is not a web address never reaches the shell.
      "<update><newver>9.0</newver><downurl>/usr/bin/xterm</downurl></update>",
      "<update><newver>9.0</newver><downurl>file:///usr/bin/xterm</downurl></update>",
      "<update><newver>9.0</newver><downurl>C:\\setup.exe</downurl></update>",
      "<update><newver>9.0</newver><downurl>javascript://x</downurl></update>",
      "<update><newver>9.0</newver><downurl>http://</downurl></update>",
  };
  for (const auto& answer : cases) {
    SCOPED_TRACE(answer);
    RecordingMessageBox boxes;
    boxesInUse_ = &boxes;
    boxes.SetActiveWindow(kActive);
    EXPECT_EQ(Check(answer), UpdateOutcome::Failed);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, u"The update check failed.");
    EXPECT_EQ(boxes.Shown()[0].style, MB_ICONWARNING);
    // shell_ is shared by all rounds, so this also checks that no earlier round opened anything.
    EXPECT_TRUE(shell_.Calls().empty());
  }
}

TEST_F(UpdateCheckTest, UnreachableOrRefusingServiceFails) {
  server_->Serve("good.xml", "<update><newver>9</newver><downurl>http://d/</downurl></update>");
  // The first two addresses have no colon, which makes HttpGet throw, and the check turns that
  // into Failed too. The 404 case has a valid body behind it, so only the status fails it. Short
  // limits keep the silent and closed-port cases quick.
  const Text cases[] = {
      u"",                                         // no update address: no ":"
      u"update.example/u.php",
      server_->Url("/status/404/good.xml"),        // a body, but a failing status
      server_->Url("/silent"),
      u"http://127.0.0.1:1/u.php",
  };
  limits_ = HttpLimits{500, 500, 1 << 20};
  for (const auto& url : cases) {
    SCOPED_TRACE(ToUtf8(url));
    RecordingMessageBox boxes;
    boxesInUse_ = &boxes;
    boxes.SetActiveWindow(kActive);
    EXPECT_EQ(CheckAt(url), UpdateOutcome::Failed);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, u"The update check failed.");
  }
}

// "Yes" to an offer the desktop cannot open: the check did not fail, the opening did. The player
// is told which and how to fix it, and gets the address to open by hand, in the shipped file's
// languages and without any file (the built-in English).
TEST_F(UpdateCheckTest, AnOfferTheDesktopCannotOpenSaysWhyAndShowsTheAddress) {
  using platform::OpenProblem;
  const std::string address = "http://dl.example/zelvix-1.1.exe";
  const Text shown = FromUtf8(address);
  // The two ways opening can fail: there is no opener, with no detail text, or an opener ended
  // badly, and its detail is quoted in the message.
  const platform::DesktopOpenFailure noOpener{OpenProblem::NoOpener, u""};
  const platform::DesktopOpenFailure gaveUp{
      OpenProblem::OpenerFailed, u"xdg-open ended with status 3: no method available"};
  const Text english[] = {
      u"The download page cannot be opened: xdg-open, the desktop's opener, is not installed. "
      u"Install it (sudo apt install xdg-utils), or open this address in your web browser "
      u"yourself: " + shown,
      u"The download page could not be opened: the desktop's opener gave up (xdg-open ended with "
      u"status 3: no method available). Install a web browser and make it the default "
      u"(xdg-settings set default-web-browser), or open this address in your web browser "
      u"yourself: " + shown};
  const Text chinese[] = {
      u"无法打开下载页面：桌面的打开程序 xdg-open 未安装。请安装它（sudo apt install "
      u"xdg-utils），或在网页浏览器中手动打开此地址：" + shown,
      u"无法打开下载页面：桌面的打开程序未能打开它（xdg-open ended with status 3: no method "
      u"available）。请安装网页浏览器并将其设为默认浏览器（xdg-settings set default-web-browser），"
      u"或在网页浏览器中手动打开此地址：" + shown};
  // The last row has no language file, so even the language that gets the Chinese texts from the
  // shipped file falls back to the built-in English.
  struct Row {
    const char* file;  // the language file, or none
    std::uint16_t language;
    // Two texts per row, in the order noOpener then gaveUp, indexed by `which`.
    const Text* expected;  // for no opener, for an opener that gave up
  } rows[] = {
      {"shipped", 0x0409, english},
      {"shipped", 0x0804, chinese},
      {nullptr, 0x0804, english},
  };
  const std::filesystem::path shipped =
      std::filesystem::path(LAUNCHER_TEST_DATA) / "../../../demo/Launcher/launcher-lang.ini";
  for (const Row& row : rows) {
    // copy_file fails when the target already exists, so the file is removed first. With no file
    // to copy, the removal alone leaves the check on its built-in texts.
    std::filesystem::remove(dir_.Path() / "Launcher/launcher-lang.ini");
    if (row.file != nullptr) {
      std::filesystem::copy_file(shipped, dir_.Path() / "Launcher/launcher-lang.ini");
    }
    language_.id = row.language;
    int which = 0;
    for (const platform::DesktopOpenFailure& failure : {noOpener, gaveUp}) {
      SCOPED_TRACE(std::to_string(row.language) + " " + std::to_string(which));
      RecordingMessageBox boxes;
      boxes.Answer(IDYES);
      boxesInUse_ = &boxes;
      RecordingShell shell(31);
      shell.SetOpenFailure(failure);
      shellInUse_ = &shell;
      EXPECT_EQ(Check("<update><newver>9</newver><downurl>" + address + "</downurl></update>"),
                UpdateOutcome::NotOpened);
      // Two boxes: the offer, answered yes, then the warning about the failed opening.
      ASSERT_EQ(boxes.Shown().size(), 2u);
      EXPECT_EQ(ToUtf8(boxes.Shown()[1].text), ToUtf8(row.expected[which]));
      EXPECT_EQ(boxes.Shown()[1].style, MB_OK | MB_ICONWARNING);
      // The warning belongs to the owner window, like the offer, not to the active one.
      EXPECT_EQ(boxes.Shown()[1].owner, kOwner);
      ASSERT_EQ(shell.Calls().size(), 1u);
      // The shell was still asked once, with the address taken from the answer.
      EXPECT_EQ(shell.Calls()[0].file, shown);
      ++which;
    }
  }
}

TEST_F(UpdateCheckTest, SecondPressWhileWaitingIsIgnored) {
  std::vector<UpdateOutcome> inner;
  EventHook hook([&] {
    // Only the first event pass starts a nested check. It runs while the outer check waits on
    // /silent and must return Busy without showing anything.
    if (inner.empty()) inner.push_back(CheckAt(server_->Url("/file/x.xml")));
  });
  clock_ = &hook;
  limits_ = HttpLimits{1000, 300, 1 << 20};
  EXPECT_TRUE(hook.calls == 0);
  // The outer check still fails on its own timeout and shows the single failure box.
  EXPECT_EQ(CheckAt(server_->Url("/silent")), UpdateOutcome::Failed);
  EXPECT_GT(hook.calls, 0);  // the window's events ran while the network was waited on
  EXPECT_EQ(inner, std::vector<UpdateOutcome>{UpdateOutcome::Busy});
  EXPECT_EQ(boxes_.Shown().size(), 1u);
  // The busy flag is released after a failed check.
  EXPECT_FALSE(checker_.Running());
}

// The busy flag is each checker's own: another window's checker runs to its end while this one
// waits on the network.
TEST_F(UpdateCheckTest, AnotherCheckerIsNotHeldUpByThisOnesWait) {
  server_->Serve("current.xml",
                 "<update><newver>1.0.5</newver><downurl>http://dl.example/</downurl></update>");
  bool started = false;
  std::vector<UpdateOutcome> inner;
  EventHook hook([&] {
    // started makes the inner check run only once, even though events keep being processed while
    // the outer check waits.
    if (started) return;
    started = true;
    UpdateChecker other;
    const TextSource texts{appPath_, language_};
    // The other checker uses the fixture's boxes and shell, so its up-to-date box lands first,
    // before the outer failure.
    inner.push_back(
        other.Check(kOwner, UpdateSettings{u"Launcher", server_->Url("/file/current.xml")},
                    u"1.0.5", UpdateCheckServices{texts, limits_, boxes_, shell_, *clock_}));
  });
  clock_ = &hook;
  limits_ = HttpLimits{1000, 300, 1 << 20};
  EXPECT_EQ(CheckAt(server_->Url("/silent")), UpdateOutcome::Failed);
  EXPECT_EQ(inner, std::vector<UpdateOutcome>{UpdateOutcome::UpToDate});
  ASSERT_EQ(boxes_.Shown().size(), 2u);
  EXPECT_EQ(boxes_.Shown()[0].text, u"You have the newest version.");
  EXPECT_EQ(boxes_.Shown()[1].text, u"The update check failed.");
  EXPECT_FALSE(checker_.Running());
}

}  // namespace
}  // namespace launcher

// The password in a real keyring: the settings save through QtKeychain into the Secret Service
// of a gnome-keyring-daemon on a private session bus (tests/config/keyring_session.sh starts
// both), and the entry is read back by another client of that service, secret-tool. Without a
// bus at all, the same save keeps the password in the user file, its owner's only.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/utf.h"
#include "config/ini_file.h"
#include "config/password_keeper.h"
#include "config/settings.h"
#include "platform/keyring.h"
#include "testkit/log_reader.h"
#include "testkit/scratch_dir.h"
#include "util/activity_log.h"

namespace launcher {
namespace {

using testing::ScratchDir;
namespace fs = std::filesystem;

struct CommandResult {
  int status = -1;
  std::string out;
};

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[256];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  const int raw = ::pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

// The entry as another Secret Service client sees it (QtKeychain's attributes: server is the
// service, user the key). Empty with status 1 when there is none.
CommandResult Lookup(const std::string& id) {
  return RunCommand("secret-tool lookup server " + ToUtf8(kKeyringService) + " user '" +
                    ToUtf8(KeyringKey(FromUtf8(id))) + "' 2>&1");
}

class KeyringFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("APPDATA", (dir_.Path() / "appdata").c_str(), 1);
    fs::create_directories(dir_.Path() / "appdata/KVL");
    fs::create_directories(dir_.Path() / "Launcher");
    OpenLog();
  }
  Text UserKey(const Text& key) {
    CIniFile ini;
    ini.SetAutoCreate(false);
    ini.SetIniFileName(UserSettingsPath());
    return ini.GetIniKey(u"Client", key, u"<none>");
  }
  fs::perms UserFileMode() const {
    return fs::status(ToUtf8(UserSettingsPath())).permissions() & fs::perms::all;
  }
  void Save(PasswordKeeper& keeper, const Text& id, const Text& pwd) {
    ConfigControls c;
    c.ID = id;
    c.Pwd = pwd;
    SaveSettings(dir_.TextPath(), c, &keeper);
  }
  ConfigControls Load(PasswordKeeper& keeper) {
    ConfigControls c;
    LauncherSettings settings;
    LoadSettings(dir_.TextPath(), c, settings, &keeper);
    return c;
  }

  ScratchDir dir_{true};
  platform::SystemKeyring keyring_{kKeyringService, kKeyringWait};
};

using SecretService = KeyringFixture;

TEST_F(SecretService, TheSaveLeavesThePasswordInTheKeyringAndNoneInTheFile) {
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr)
      << "run through tests/config/keyring_session.sh";
  PasswordKeeper keeper(&keyring_);
  Save(keeper, u"player1", u"pässwörd 密码");
  const CommandResult entry = Lookup("player1");
  EXPECT_EQ(entry.status, 0) << entry.out;
  EXPECT_EQ(entry.out, "pässwörd 密码");
  EXPECT_EQ(UserKey(u"ID"), u"player1");
  EXPECT_EQ(UserKey(u"Pwd"), u"");
  EXPECT_EQ(UserFileMode(), fs::perms::owner_read | fs::perms::owner_write);

  // The next run shows it for that account.
  PasswordKeeper nextRun(&keyring_);
  EXPECT_EQ(Load(nextRun).Pwd, u"pässwörd 密码");

  // Another account takes the place of the first; an emptied field leaves no entry.
  Save(nextRun, u"player2", u"second");
  EXPECT_EQ(Lookup("player2").out, "second");
  EXPECT_NE(Lookup("player1").status, 0) << "the replaced account's entry is gone";
  Save(nextRun, u"player2", u"");
  EXPECT_NE(Lookup("player2").status, 0);
  EXPECT_EQ(UserKey(u"Pwd"), u"");
  EXPECT_EQ(testing::LogText(dir_).find(u"Keyring:"), Text::npos) << ToUtf8(testing::LogText(dir_));
}

TEST_F(SecretService, AnOldFileWithAPasswordMovesItIntoTheKeyring) {
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr)
      << "run through tests/config/keyring_session.sh";
  {
    CIniFile ini;
    ini.SetIniFileName(UserSettingsPath());
    ini.WriteIniKey(u"Client", u"ID", u"veteran");
    ini.WriteIniKey(u"Client", u"Pwd", u"old password");
  }
  fs::permissions(ToUtf8(UserSettingsPath()), fs::perms(0644));
  PasswordKeeper keeper(&keyring_);
  const ConfigControls shown = Load(keeper);
  EXPECT_EQ(shown.Pwd, u"old password");
  EXPECT_NE(Lookup("veteran").status, 0) << "loading moves nothing";
  SaveSettings(dir_.TextPath(), shown, &keeper);
  EXPECT_EQ(Lookup("veteran").out, "old password");
  EXPECT_EQ(UserKey(u"Pwd"), u"");
  EXPECT_EQ(UserFileMode(), fs::perms::owner_read | fs::perms::owner_write);
}

using NoBus = KeyringFixture;

TEST_F(NoBus, ThePasswordStaysInTheFileItsOwnersOnlyAndTheLogSaysSoOnce) {
  ASSERT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run without a session bus";
  {
    CIniFile ini;
    ini.SetIniFileName(UserSettingsPath());
    ini.WriteIniKey(u"Client", u"ID", u"player");
  }
  fs::permissions(ToUtf8(UserSettingsPath()), fs::perms(0644));
  PasswordKeeper keeper(&keyring_);
  EXPECT_EQ(Load(keeper).Pwd, u"");
  Save(keeper, u"player", u"typed");
  Save(keeper, u"player", u"typed again");
  EXPECT_EQ(UserKey(u"Pwd"), u"typed again");
  EXPECT_EQ(UserFileMode(), fs::perms::owner_read | fs::perms::owner_write);
  std::size_t told = 0;
  for (const Text& line : testing::LogLines(dir_)) told += line.rfind(u"Keyring: ", 0) == 0;
  EXPECT_EQ(told, 1u) << ToUtf8(testing::LogText(dir_));
}

}  // namespace
}  // namespace launcher

int main(int argc, char** argv) {
  // The keyring's answers arrive through the event loop.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

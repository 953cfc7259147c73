// The settings files: what LoadSettings reads into the controls and kept values, and what
// SaveSettings writes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "base/error.h"
#include "base/utf.h"
#include "config/ini_file.h"
#include "config/password_keeper.h"
#include "config/settings.h"
#include "testkit/log_reader.h"
#include "testkit/memory_keyring.h"
#include "testkit/scratch_dir.h"
#include "util/activity_log.h"
#include "util/compare_version.h"
#include "util/version_info.h"

namespace launcher {
namespace {

using testing::ScratchDir;
namespace fs = std::filesystem;

// Each test gets a fresh scratch folder that stands as the application folder (appPath_), with
// APPDATA pointed inside it, so the per-user file sits at appdata/KVL/launcher-user.ini and the
// launcher's own file at Launcher/launcher.ini under appPath_.
class SettingsFiles : public ::testing::Test {
 protected:
  // setenv with overwrite 1 replaces the APPDATA left by the previous test. Both folders exist
  // before every test starts; only AnUncreatableUserFileFailsTheSaveAndNotTheLoad takes KVL away.
  void SetUp() override {
    ::setenv("APPDATA", (dir_.Path() / "appdata").c_str(), 1);
    fs::create_directories(dir_.Path() / "appdata/KVL");
    fs::create_directories(dir_.Path() / "Launcher");
  }

  // Writes one key through CIniFile. The std::string path is widened one char per UTF-16 unit, so
  // only ASCII relative paths come through as written.
  void Ini(const std::string& relative, const Text& section, const Text& key, const Text& value) {
    CIniFile ini;
    ini.SetIniFileName(dir_.TextPath() + Text(relative.begin(), relative.end()));
    ini.WriteIniKey(section, key, value);
  }
  Text Read(const std::string& relative, const Text& section, const Text& key) {
    CIniFile ini;
    ini.SetAutoCreate(false);
    ini.SetIniFileName(dir_.TextPath() + Text(relative.begin(), relative.end()));
    return ini.GetIniKey(section, key, u"<none>");
  }
  // Masking with perms::all keeps only the nine permission bits, so set-id or sticky bits never
  // spoil a comparison with owner_read | owner_write.
  fs::perms UserFileMode() const {
    return fs::status(dir_.Path() / "appdata/KVL/launcher-user.ini").permissions() &
           fs::perms::all;
  }

  ScratchDir dir_;
  // Members are built in declaration order, so dir_ exists when appPath_ takes its path.
  const Text appPath_ = dir_.TextPath();
  LauncherSettings settings_;
};

TEST_F(SettingsFiles, WithoutALauncherFileEverythingTakesItsDefault) {
  // The controls are prefilled so that the expectations below show LoadSettings overwriting them,
  // not leaving them alone.
  ConfigControls c;
  c.ServerIP = u"stored.host";
  c.ServerPort = u"5800";
  LoadSettings(appPath_, c, settings_);
  // With no launcher file, loading creates one that holds only the UTF-16 little-endian byte order
  // mark FF FE.
  EXPECT_EQ(dir_.Read("Launcher/launcher.ini"), (Bytes{0xFF, 0xFE}));
  EXPECT_EQ(c.ServerIP, u"") << "an empty field overrides the form's stored default";
  EXPECT_EQ(c.ServerPort, u"");
  EXPECT_EQ(settings_.ClientExe, u"qorm.exe");
  EXPECT_EQ(settings_.ClientLocale, 2052);
  EXPECT_EQ(settings_.UpdateEnabled, 0);
  EXPECT_EQ(settings_.UpdateAppName, u"");
  EXPECT_FALSE(c.IPv6);
  EXPECT_FALSE(c.D3D9);
  EXPECT_FALSE(c.D3DChoiceEnabled) << "no proxy library: Direct3D 9 cannot be chosen";
}

TEST_F(SettingsFiles, NumbersFollowTheLeadingNumberRule) {
  struct Case {
    Text text;
    std::int32_t expected;
  };
  // Internal blanks are skipped (" 2 0\t5 3 " gives 2053), &H and &O prefixes read hex and octal,
  // and reading stops at the first character that cannot continue a number ("1033 (en-US)" gives
  // 1033). Fractions round with halves going to the even neighbour (2.5 gives 2, 3.5 gives 4), and
  // "-1.5e1x" gives -15. A text with no leading number gives 0.
  const Case cases[] = {
      {u" 2 0\t5 3 ", 2053}, {u"&H804", 2052},   {u"&O17", 15},    {u"2.5", 2},
      {u"3.5", 4},           {u"-1.5e1x", -15},  {u"abc", 0},      {u"", 0},
      {u"1033 (en-US)", 1033},
      // Out of the 32-bit range: the value stays what it was.
      {u"99999999999", 4242}, {u"1e20", 4242},
  };
  for (const Case& k : cases) {
    // Resetting to 4242 before each load lets the out-of-range cases show the old value surviving.
    // Each pass overwrites the same Locale key.
    settings_.ClientLocale = 4242;
    Ini("Launcher/launcher.ini", u"EXE", u"Locale", k.text);
    ConfigControls c;
    LoadSettings(appPath_, c, settings_);
    EXPECT_EQ(settings_.ClientLocale, k.expected)
        << "Locale=" << std::string(k.text.begin(), k.text.end());
  }
}

TEST_F(SettingsFiles, TheLauncherFileFillsServerAndKeptValues) {
  // Server fields go to the controls, while the EXE and Update sections go to the kept
  // LauncherSettings values.
  Ini("Launcher/launcher.ini", u"Client", u"ServerIP", u"game.example");
  Ini("Launcher/launcher.ini", u"Client", u"ServerPort", u"24680");
  Ini("Launcher/launcher.ini", u"EXE", u"Client", u"client.exe");
  Ini("Launcher/launcher.ini", u"Update", u"Enabled", u"1");
  Ini("Launcher/launcher.ini", u"Update", u"AppName", u"Zelvix");
  Ini("Launcher/launcher.ini", u"Update", u"URL", u"http://127.0.0.1/u");
  ConfigControls c;
  LoadSettings(appPath_, c, settings_);
  EXPECT_EQ(c.ServerIP, u"game.example");
  EXPECT_EQ(c.ServerPort, u"24680");
  EXPECT_EQ(settings_.ClientExe, u"client.exe");
  EXPECT_EQ(settings_.UpdateEnabled, 1);
  EXPECT_EQ(settings_.UpdateAppName, u"Zelvix");
  EXPECT_EQ(settings_.UpdateUrl, u"http://127.0.0.1/u");
}

// Two owners side by side (two application contexts) each keep the values of their own folder:
// loading the second leaves the first's as they were.
TEST_F(SettingsFiles, EachOwnerKeepsTheValuesOfItsOwnFolder) {
  Ini("Launcher/launcher.ini", u"EXE", u"Client", u"first.exe");
  Ini("Launcher/launcher.ini", u"Update", u"Enabled", u"1");
  ScratchDir other;
  // The second folder's file is written as raw ANSI text with CRLF line ends, not through
  // CIniFile. It has no Update section, so the second owner's UpdateEnabled stays at its default
  // of 0.
  other.Write("Launcher/launcher.ini", std::string("[EXE]\r\nClient=second.exe\r\nLocale=950\r\n"));
  ConfigControls c;
  LoadSettings(appPath_, c, settings_);
  LauncherSettings second;
  LoadSettings(other.TextPath(), c, second);
  EXPECT_EQ(settings_.ClientExe, u"first.exe");
  EXPECT_EQ(settings_.UpdateEnabled, 1);
  // The first file has no Locale key, so the first owner keeps the default 2052 even after the
  // second load reads 950.
  EXPECT_EQ(settings_.ClientLocale, 2052);
  EXPECT_EQ(second.ClientExe, u"second.exe");
  EXPECT_EQ(second.UpdateEnabled, 0);
  EXPECT_EQ(second.ClientLocale, 950);
}

TEST_F(SettingsFiles, TheStoredIPv6ChoiceIsReadAsANumberAndSavedAsOneOrZero) {
  // The stored value goes through the same number rule: any nonzero result (2, -1) means true, and
  // "abc" reads as 0.
  const std::pair<Text, bool> cases[] = {
      {u"2", true}, {u"abc", false}, {u"0", false}, {u"-1", true}};
  for (const auto& [stored, ipv6] : cases) {
    Ini("appdata/KVL/launcher-user.ini", u"Client", u"IPv6", stored);
    ConfigControls c;
    // Presetting the opposite value proves that the load set the control.
    c.IPv6 = !ipv6;
    LoadSettings(appPath_, c, settings_);
    EXPECT_EQ(c.IPv6, ipv6);
    SaveSettings(appPath_, c);
    EXPECT_EQ(Read("appdata/KVL/launcher-user.ini", u"Client", u"IPv6"), ipv6 ? u"1" : u"0");
  }
}

TEST_F(SettingsFiles, TheUserFileIsPrivateAndStaysSo) {
  ConfigControls c;
  c.ID = u"player";
  // Each character above U+00FF in the password has to survive the file round trip, which is why
  // the file is UTF-16 (its first byte 0xFF is checked below).
  c.Pwd = u"pässwörd密码";  // outside the ANSI code page: the launcher's file is UTF-16
  SaveSettings(appPath_, c);
  EXPECT_EQ(UserFileMode(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(dir_.Read("appdata/KVL/launcher-user.ini")[0], 0xFF);
  c.ID = u"other";
  // A second save onto an existing file must still leave mode 0600.
  SaveSettings(appPath_, c);
  EXPECT_EQ(UserFileMode(), fs::perms::owner_read | fs::perms::owner_write);
  ConfigControls back;
  LoadSettings(appPath_, back, settings_);
  EXPECT_EQ(back.ID, u"other");
  EXPECT_EQ(back.Pwd, u"pässwörd密码");
}

// A user file restored from a backup or copied from another machine may be readable by others:
// every save leaves it its owner's only. A read-only one stays read-only (and refuses the save).
TEST_F(SettingsFiles, EverySaveLeavesTheUserFileItsOwnersOnly) {
  struct Case {
    unsigned before, after;
    bool saved;
  } cases[] = {
      {0644, 0600, true}, {0666, 0600, true}, {0640, 0600, true},
      {0755, 0600, true}, {0600, 0600, true}, {0444, 0400, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.before);
    // Each pass starts from a user file holding only the byte order mark, with the mode under test
    // applied afterwards.
    dir_.Write("appdata/KVL/launcher-user.ini", std::string("\xFF\xFE", 2));
    fs::permissions(dir_.Path() / "appdata/KVL/launcher-user.ini", fs::perms(k.before));
    ConfigControls c;
    c.ID = u"player";
    c.Pwd = u"secret";
    if (k.saved) {
      SaveSettings(appPath_, c);
      EXPECT_EQ(Read("appdata/KVL/launcher-user.ini", u"Client", u"Pwd"), u"secret");
    } else {
      EXPECT_THROW(SaveSettings(appPath_, c), LauncherError);
    }
    EXPECT_EQ(UserFileMode(), fs::perms(k.after));
  }
}

// A load alone creates the missing user file, already at 0600.
TEST_F(SettingsFiles, LoadingCreatesAMissingUserFilePrivate) {
  ConfigControls c;
  LoadSettings(appPath_, c, settings_);
  EXPECT_EQ(UserFileMode(), fs::perms::owner_read | fs::perms::owner_write);
}

// A 17-character ID comes back uncut.
TEST_F(SettingsFiles, ALongIdIsReadWhole) {
  Ini("appdata/KVL/launcher-user.ini", u"Client", u"ID", u"abcdefghijklmnopq");
  ConfigControls c;
  LoadSettings(appPath_, c, settings_);
  EXPECT_EQ(c.ID, u"abcdefghijklmnopq");
}

TEST_F(SettingsFiles, TheDirect3DChoiceNeedsTheLibraryAndItsFile) {
  // With both files present and no stored key, Direct3D 9 defaults to on only when the system
  // reports version 10.0.0 or later.
  const bool windows10 = CompareVersion(GetWindowsVersion(), u"10.0.0") >= 0;
  struct Case {
    bool dll, ini;
    const char16_t* stored;  // null: no key
    bool d3d9, enabled;
  };
  // The choice is enabled only when both d3d8.dll and enbconvertor.ini exist. Without both, D3D9
  // reads false even with a stored 1. A stored value follows the number rule, so "7" means true.
  const Case cases[] = {
      {false, false, nullptr, false, false},
      {true, false, nullptr, false, false},
      {false, true, u"1", false, false},
      {true, true, nullptr, windows10, true},
      {true, true, u"0", false, true},
      {true, true, u"7", true, true},
  };
  for (const Case& k : cases) {
    // Both files are removed first so each case sees only what it writes. fs::remove on a missing
    // file just returns false.
    fs::remove(dir_.Path() / "d3d8.dll");
    fs::remove(dir_.Path() / "enbconvertor.ini");
    // Two bytes are enough for the library file to exist; its content is never read here.
    if (k.dll) dir_.Write("d3d8.dll", std::string("MZ"));
    if (k.ini) dir_.Write("enbconvertor.ini", std::string("[PROXY]\r\n"));
    if (k.stored) Ini("enbconvertor.ini", u"PROXY", u"EnableProxyLibrary", k.stored);
    ConfigControls c;
    c.D3D9 = !k.d3d9;
    LoadSettings(appPath_, c, settings_);
    EXPECT_EQ(c.D3D9, k.d3d9) << k.dll << k.ini;
    EXPECT_EQ(c.D3DChoiceEnabled, k.enabled) << k.dll << k.ini;
  }
}

TEST_F(SettingsFiles, TheProxyFileIsWrittenOnlyWhenItExists) {
  ConfigControls c;
  c.D3D9 = true;
  // Saving never creates the proxy file.
  SaveSettings(appPath_, c);
  EXPECT_FALSE(fs::exists(dir_.Path() / "enbconvertor.ini"));

  dir_.Write("enbconvertor.ini", std::string("[PROXY]\r\nEnableProxyLibrary=0\r\n"));
  SaveSettings(appPath_, c);
  // Once the file exists, EnableProxyLibrary follows D3D9 as 1 or 0 on every save.
  EXPECT_EQ(Read("enbconvertor.ini", u"PROXY", u"EnableProxyLibrary"), u"1");
  c.D3D9 = false;
  SaveSettings(appPath_, c);
  EXPECT_EQ(Read("enbconvertor.ini", u"PROXY", u"EnableProxyLibrary"), u"0");
}

TEST_F(SettingsFiles, AnUncreatableUserFileFailsTheSaveAndNotTheLoad) {
  fs::remove_all(dir_.Path() / "appdata/KVL");
  // A plain file takes the folder's name, so the user file can never be created beneath it.
  dir_.Write("appdata/KVL", std::string("a file where the folder should be"));
  ConfigControls c;
  c.ID = u"kept";
  LoadSettings(appPath_, c, settings_);
  EXPECT_EQ(c.ID, u"") << "a user file that cannot exist reads as empty";
  EXPECT_THROW(SaveSettings(appPath_, c), LauncherError);
}

// ---- the password in a keyring ----

class SettingsWithKeyring : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("APPDATA", (dir_.Path() / "appdata").c_str(), 1);
    fs::create_directories(dir_.Path() / "appdata/KVL");
    fs::create_directories(dir_.Path() / "Launcher");
    // The log is opened so that keyring messages can be counted.
    OpenLog();
  }
  Text UserKey(const Text& key) {
    CIniFile ini;
    ini.SetAutoCreate(false);
    ini.SetIniFileName(dir_.TextPath() + u"appdata/KVL/launcher-user.ini");
    return ini.GetIniKey(u"Client", key, u"<none>");
  }
  void SetUserKey(const Text& key, const Text& value) {
    CIniFile ini;
    ini.SetIniFileName(dir_.TextPath() + u"appdata/KVL/launcher-user.ini");
    ini.WriteIniKey(u"Client", key, value);
  }
  ConfigControls Loaded() {
    ConfigControls c;
    LoadSettings(appPath_, c, settings_, &keeper_);
    return c;
  }
  void Save(const Text& id, const Text& pwd) {
    ConfigControls c;
    c.ID = id;
    c.Pwd = pwd;
    SaveSettings(appPath_, c, &keeper_);
  }
  std::size_t KeyringLogLines() const {
    std::size_t n = 0;
    // rfind with position 0 matches only at the start, so this counts lines that begin with
    // "Keyring: ".
    for (const Text& line : testing::LogLines(dir_)) n += line.rfind(u"Keyring: ", 0) == 0;
    return n;
  }

  ScratchDir dir_{true};
  const Text appPath_ = dir_.TextPath();
  LauncherSettings settings_;
  testing::MemoryKeyring keyring_;
  // keeper_ holds a pointer to keyring_, which is declared first and so outlives it.
  PasswordKeeper keeper_{&keyring_};
};

TEST_F(SettingsWithKeyring, ThePasswordLivesInTheKeyringOneEntryForTheSavedAccount) {
  Save(u"player1", u"pässwörd密码");
  // The entry key is "account:" followed by the ID, and saving another account leaves only that
  // account's entry.
  EXPECT_EQ(keyring_.entries, (std::map<Text, Text>{{u"account:player1", u"pässwörd密码"}}));
  EXPECT_EQ(UserKey(u"ID"), u"player1");
  EXPECT_EQ(UserKey(u"Pwd"), u"") << "the file keeps Pwd empty";
  EXPECT_EQ(UserKey(u"PwdInKeyring"), u"1");
  const Bytes file = dir_.Read("appdata/KVL/launcher-user.ini");
  // These are the first two characters of the password in UTF-16 little-endian order. Their
  // absence shows the typed password never reaches the file.
  const Bytes typed = {'p', 0, 0xE4, 0};  // "pä" as the UTF-16 file would hold it
  EXPECT_EQ(std::search(file.begin(), file.end(), typed.begin(), typed.end()), file.end());
  // The next run shows it again for that account.
  PasswordKeeper nextRun(&keyring_);
  ConfigControls c;
  LoadSettings(appPath_, c, settings_, &nextRun);
  EXPECT_EQ(c.ID, u"player1");
  EXPECT_EQ(c.Pwd, u"pässwörd密码");

  // Another account replaces the entry, as it replaced the file's password; an emptied
  // password field removes it.
  Save(u"player2", u"other");
  EXPECT_EQ(keyring_.entries, (std::map<Text, Text>{{u"account:player2", u"other"}}));
  Save(u"player2", u"");
  EXPECT_TRUE(keyring_.entries.empty());
  EXPECT_EQ(UserKey(u"PwdInKeyring"), u"0");
  keyring_.calls.clear();
  EXPECT_EQ(Loaded().Pwd, u"");
  // With PwdInKeyring at 0 and no entry, the load asks the keyring nothing and logs nothing.
  EXPECT_TRUE(keyring_.calls.empty()) << "nothing in the keyring to ask for";
  EXPECT_EQ(KeyringLogLines(), 0u);
}

TEST_F(SettingsWithKeyring, AnOldFilePasswordMovesAtTheFirstSaveTheKeyringTakes) {
  SetUserKey(u"ID", u"veteran");
  SetUserKey(u"Pwd", u"from 2019");
  keyring_.entries[u"account:veteran"] = u"stale";
  // The file's password is shown: it is the newer one.
  EXPECT_EQ(Loaded().Pwd, u"from 2019");
  EXPECT_EQ(UserKey(u"Pwd"), u"from 2019") << "loading moves nothing";

  // A save the keyring does not take leaves the password in the file.
  keyring_.answers = false;
  Save(u"veteran", u"from 2019");
  EXPECT_EQ(UserKey(u"Pwd"), u"from 2019");
  EXPECT_EQ(keyring_.entries[u"account:veteran"], u"stale");

  // The next run's first save that the keyring takes moves it, and only then leaves the file.
  keyring_.answers = true;
  // Only a new run's keeper retries the keyring. Once it accepts, the file's Pwd is emptied.
  PasswordKeeper nextRun(&keyring_);
  ConfigControls c = Loaded();
  SaveSettings(appPath_, c, &nextRun);
  EXPECT_EQ(keyring_.entries[u"account:veteran"], u"from 2019");
  EXPECT_EQ(UserKey(u"Pwd"), u"");
}

TEST_F(SettingsWithKeyring, AKeyringThatDoesNotAnswerSendsTheRunToTheFileAndIsToldOnce) {
  keyring_.entries[u"account:p"] = u"kept";
  keyring_.answers = false;
  SetUserKey(u"ID", u"p");
  SetUserKey(u"PwdInKeyring", u"1");
  EXPECT_EQ(Loaded().Pwd, u"") << "nothing to show without the keyring";
  // The keyring is asked exactly once before the load gives up.
  ASSERT_EQ(keyring_.calls.size(), 1u);

  // The rest of the run does not wait on the keyring again: the file takes the password,
  // privately.
  keyring_.answers = true;
  // The same keeper does not call the keyring again, even though it now answers; both saves fall
  // back to the private file.
  Save(u"p", u"typed");
  Save(u"p", u"typed again");
  EXPECT_EQ(keyring_.calls.size(), 1u);
  EXPECT_EQ(UserKey(u"Pwd"), u"typed again");
  EXPECT_EQ(fs::status(dir_.Path() / "appdata/KVL/launcher-user.ini").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(keyring_.entries[u"account:p"], u"kept");
  EXPECT_EQ(KeyringLogLines(), 1u) << ToUtf8(testing::LogText(dir_));
  // The log names the wait of 2000 ms after which the keyring counts as not answering.
  EXPECT_NE(testing::LogText(dir_).find(u"no answer within 2000 ms"), Text::npos);

  // A save is the first call of a run just as well.
  PasswordKeeper nextRun(&keyring_);
  keyring_.answers = false;
  ConfigControls c;
  c.ID = u"p";
  c.Pwd = u"third";
  // A new keeper whose first call is a save also falls back to the file, clears PwdInKeyring and
  // logs a second time.
  SaveSettings(appPath_, c, &nextRun);
  EXPECT_EQ(UserKey(u"Pwd"), u"third");
  EXPECT_EQ(UserKey(u"PwdInKeyring"), u"0");
  EXPECT_EQ(KeyringLogLines(), 2u);

  // A password emptied in a run without the keyring stays empty when the keyring is back: the
  // entry it could not remove then is not shown again.
  c.Pwd.clear();
  // This empty save, made without the keyring, leaves the old entry in place. The later load must
  // not show it, and the save after that removes it.
  SaveSettings(appPath_, c, &nextRun);
  keyring_.answers = true;
  PasswordKeeper backAgain(&keyring_);
  ConfigControls shown;
  LoadSettings(appPath_, shown, settings_, &backAgain);
  EXPECT_EQ(shown.Pwd, u"");
  SaveSettings(appPath_, shown, &backAgain);
  EXPECT_TRUE(keyring_.entries.empty()) << "the next save the keyring takes removes it";
}

// A keyring still locked when the window loads and closes: the password it holds could not be
// shown, so the empty field must not unmark it; the next run with the keyring shows it again.
// A different account saved meanwhile does unmark it.
TEST_F(SettingsWithKeyring, ARunWithoutTheKeyringDoesNotForgetThePasswordKeptThere) {
  // The keyring first holds p's password, with PwdInKeyring at 1.
  Save(u"p", u"kept");
  keyring_.answers = false;
  PasswordKeeper lockedRun(&keyring_);
  ConfigControls c;
  LoadSettings(appPath_, c, settings_, &lockedRun);
  EXPECT_EQ(c.Pwd, u"");
  // The field is empty only because the locked keyring could not fill it, so the mark stays at 1.
  SaveSettings(appPath_, c, &lockedRun);
  EXPECT_EQ(UserKey(u"PwdInKeyring"), u"1");

  keyring_.answers = true;
  PasswordKeeper unlockedRun(&keyring_);
  ConfigControls shown;
  LoadSettings(appPath_, shown, settings_, &unlockedRun);
  EXPECT_EQ(shown.Pwd, u"kept");

  keyring_.answers = false;
  PasswordKeeper otherAccountRun(&keyring_);
  ConfigControls other;
  LoadSettings(appPath_, other, settings_, &otherAccountRun);
  // Saving under a different ID clears the mark even though the keyring stays locked.
  other.ID = u"q";
  SaveSettings(appPath_, other, &otherAccountRun);
  EXPECT_EQ(UserKey(u"PwdInKeyring"), u"0") << "p's entry is not q's password";
}

}  // namespace
}  // namespace launcher

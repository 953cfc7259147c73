#include "config/settings.h"

#include <optional>
#include <span>

#include "base/error.h"
#include "base/file_error.h"
#include "base/number_text.h"
#include "config/ini_file.h"
#include "config/password_keeper.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "util/activity_log.h"
#include "util/app_info.h"
#include "util/compare_version.h"
#include "util/files.h"
#include "util/version_info.h"

namespace launcher {

namespace {

constexpr TextView kSource = u"fMain.LoadConfig";
constexpr TextView kSaveSource = u"fMain.SaveConfig";

// One step of the settings load: whatever it raises is passed over and the next step runs.
template <typename Action>
void Step(Action&& step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

std::int32_t Number(TextView text) { return LeadingInt32(text, kSource); }

// The user file may hold the password as typed: when the launcher is the one to create it, only
// its owner may read it. When this creation fails, CIniFile's own attempt reports the file error.
void CreatePrivateUserFile(const Text& path) {
  if (FileExists(path)) return;
  platform::CreateFileWith(NativePath(path), /*overwrite=*/false, Bytes{0xFF, 0xFE}, 0600);
}

Text ProxyFilePath(const Text& appPath) { return appPath + u"enbconvertor.ini"; }

// "1" when the last save left the password in the keyring (and "Pwd" empty), else "0".
constexpr TextView kPwdInKeyring = u"PwdInKeyring";

}  // namespace

Text UserSettingsPath() { return ExpandEnv(u"%APPDATA%/KVL/launcher-user.ini"); }

void LoadSettings(const Text& appPath, ConfigControls& c, LauncherSettings& s,
                  PasswordKeeper* passwords) {
  WriteLog(u"LoadConfig");
  CIniFile ini;
  Step([&] { ini.SetIniFileName(appPath + u"Launcher/launcher.ini"); });
  Step([&] { c.ServerIP = ini.GetIniKey(u"Client", u"ServerIP", u""); });
  Step([&] { c.ServerPort = ini.GetIniKey(u"Client", u"ServerPort", u""); });
  Step([&] { s.ClientExe = ini.GetIniKey(u"EXE", u"Client", u"qorm.exe"); });
  Step([&] { s.ClientLocale = Number(ini.GetIniKey(u"EXE", u"Locale", u"2052")); });
  Step([&] { s.UpdateEnabled = Number(ini.GetIniKey(u"Update", u"Enabled", u"0")); });
  Step([&] { s.UpdateAppName = ini.GetIniKey(u"Update", u"AppName", u""); });
  Step([&] { s.UpdateUrl = ini.GetIniKey(u"Update", u"URL", u""); });

  const Text user = UserSettingsPath();
  Step([&] { CreatePrivateUserFile(user); });
  Step([&] { ini.SetIniFileName(user); });
  Step([&] { c.ID = ini.GetIniKey(u"Client", u"ID", u""); });
  Step([&] { c.Pwd = ini.GetIniKey(u"Client", u"Pwd", u""); });
  // The keyring is asked only when the last save left the password there. A password in the
  // file (from a run without a keyring) is the newer one, and moves to the keyring at the next
  // save; an empty one saved without a keyring stays empty.
  Step([&] {
    if (passwords == nullptr || !c.Pwd.empty()) return;
    if (Number(ini.GetIniKey(u"Client", kPwdInKeyring, u"0")) == 0) return;
    if (std::optional<Text> kept = passwords->Recall(c.ID)) c.Pwd = std::move(*kept);
  });
  Step([&] { c.IPv6 = Number(ini.GetIniKey(u"Client", u"IPv6", u"0")) != 0; });

  Step([&] {
    if (FileExists(appPath + u"d3d8.dll") && FileExists(ProxyFilePath(appPath))) {
      std::int32_t byDefault = 0;
      try {
        if (CompareVersion(GetWindowsVersion(), u"10.0.0") >= 0) byDefault = 1;
      } catch (const LauncherError&) {
        byDefault = 1;
      }
      ini.SetIniFileName(ProxyFilePath(appPath));
      const Text value =
          ini.GetIniKey(u"PROXY", u"EnableProxyLibrary", byDefault ? u"1" : u"0");
      c.D3D9 = Number(value) != 0;
      c.D3DChoiceEnabled = true;
    } else {
      c.D3D9 = false;
      c.D3DChoiceEnabled = false;
    }
  });
}

void SaveSettings(const Text& appPath, const ConfigControls& c, PasswordKeeper* passwords) {
  WriteLog(u"SaveConfig");
  const Text user = UserSettingsPath();
  CreatePrivateUserFile(user);
  // A file restored from a backup or copied from elsewhere may be readable by others: it is
  // made its owner's before the write (which keeps its mode) and again after it.
  platform::RestrictToOwner(NativePath(user));
  CIniFile ini;
  ini.SetIniFileName(user);
  Text filePassword = c.Pwd;
  bool inKeyring = false;
  if (passwords != nullptr && passwords->InUse()) {
    // The entry the last save left in the keyring, if any, is the file's account's.
    Text previousId = c.ID;  // unknown: no other entry is touched
    try {
      if (Number(ini.GetIniKey(u"Client", kPwdInKeyring, u"0")) != 0) {
        previousId = ini.GetIniKey(u"Client", u"ID", u"");
      }
    } catch (const std::exception&) {
    }
    if (passwords->Keep(previousId, c.ID, c.Pwd)) {
      filePassword.clear();
      inKeyring = !c.Pwd.empty();
    }
  } else if (passwords != nullptr && c.Pwd.empty()) {
    // No keyring this run: a password the last save left there could not be shown, so the empty
    // field says nothing of it. It stays marked for the next run that has a keyring, unless the
    // account changed.
    try {
      inKeyring = Number(ini.GetIniKey(u"Client", kPwdInKeyring, u"0")) != 0 &&
                  ini.GetIniKey(u"Client", u"ID", u"") == c.ID;
    } catch (const std::exception&) {
    }
  }
  // The account's keys go in one write: a crash or a full disk leaves the old account or the
  // new one, never an ID with another account's password.
  const platform::ProfileKeyValue account[] = {{u"ID", c.ID},
                                               {u"Pwd", filePassword},
                                               {u"IPv6", c.IPv6 ? u"1" : u"0"},
                                               {kPwdInKeyring, inKeyring ? u"1" : u"0"}};
  // Without a keeper (tests of the file alone) the file keeps its three keys.
  const std::size_t keys = passwords != nullptr ? 4 : 3;
  const std::int32_t userCode =
      ini.WriteIniKeys(u"Client", std::span<const platform::ProfileKeyValue>(account, keys));
  platform::RestrictToOwner(NativePath(user));
  std::int32_t proxyCode = 0;
  if (FileExists(ProxyFilePath(appPath))) {
    ini.SetIniFileName(ProxyFilePath(appPath));
    const platform::ProfileKeyValue proxy[] = {{u"EnableProxyLibrary", c.D3D9 ? u"1" : u"0"}};
    proxyCode = ini.WriteIniKeys(u"PROXY", proxy);
  }
  // A save that did not happen is said, not passed over: the callers log it.
  if (userCode != 0) RaiseFileError(userCode, kSaveSource);
  if (proxyCode != 0) RaiseFileError(proxyCode, kSaveSource);
}

}  // namespace launcher

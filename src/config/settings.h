// The launcher's settings (the settings half of fMain's LoadConfig and its SaveConfig), kept
// free of widgets: the window copies its controls into ConfigControls and back.
//
// Three files: appPath + "Launcher/launcher.ini" (read only), the per-user file
// "%APPDATA%/KVL/launcher-user.ini" (account and network choice; it holds the password as typed
// where no keyring keeps it, so it is kept readable by its owner only), and the proxy library's
// appPath + "enbconvertor.ini" (the Direct3D choice, written only when it exists). appPath is
// the program's folder, ending in a separator.
#pragma once

#include <cstdint>

#include "base/types.h"

namespace launcher {

class PasswordKeeper;

// The values kept for the whole run after loading (the application's context holds them).
struct LauncherSettings {
  Text ClientExe;                  // game client to start
  std::int32_t ClientLocale = 0;   // locale of ANSI text from the server
  std::int32_t UpdateEnabled = 0;  // non-zero shows the update check button
  Text UpdateAppName;
  Text UpdateUrl;
};

// What the window's controls hold, as far as the settings concern them.
struct ConfigControls {
  Text ServerIP;     // txServerIP
  Text ServerPort;   // txServerPort
  Text ID;           // txID
  Text Pwd;          // txPwd
  bool IPv6 = false; // opIPv6 selected (else opIPv4)
  bool D3D9 = false; // opD3D9 selected (else opD3D8)
  bool D3DChoiceEnabled = true;  // opD3D8 and opD3D9 enabled
};

// The expanded path of the per-user settings file.
Text UserSettingsPath();

// Reads the three files into the controls and `settings`, logging "LoadConfig" first. Every
// step stands alone: one that fails (an unreadable file, a number out of the 32-bit range)
// leaves its control or value as it was and the next step runs. Never raises. With `passwords`
// in use, no password in the file and "PwdInKeyring" set there by the last save, the password is
// the one the keyring holds for the ID.
void LoadSettings(const Text& appPath, ConfigControls& controls, LauncherSettings& settings,
                  PasswordKeeper* passwords = nullptr);

// Writes the user file (its three keys in one rewrite) and, when it exists, the proxy file,
// logging "SaveConfig" first. A user file that cannot be created ends it at once; a failed
// write (a full disk, a read-only folder) is raised as its file error once both files were
// tried. A file that was not written stays exactly as it was. Every save leaves the user file
// its owner's only (a read-only one stays read-only). With `passwords` in use, the password
// goes to the keyring and the file's "Pwd" is written empty once the keyring holds it (with
// "PwdInKeyring" 1, else 0); a password found in the file moves there this way at the first
// save the keyring takes.
void SaveSettings(const Text& appPath, const ConfigControls& controls,
                  PasswordKeeper* passwords = nullptr);

}  // namespace launcher

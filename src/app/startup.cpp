#include "app/startup.h"

#include <string>

#include "base/error.h"
#include "base/number_text.h"
#include "lang/language_id.h"
#include "lang/text_decoding.h"
#include "lang/text_format.h"
#include "lang/text_ids.h"
#include "lang/text_lookup.h"
#include "platform/environment.h"
#include "support/kvlapi.h"
#include "util/activity_log.h"
#include "util/app_info.h"
#include "util/dialogs.h"
#include "util/files.h"
#include "util/shell.h"
#include "util/version_info.h"

namespace launcher {

namespace {

// Errors nothing else handles before the window exists: shown, then the program ends.
void ShowStartupError(MessageBoxService& boxes, const LauncherError& error) {
  ShowMessage(boxes,
              u"错误代码 Error Code: " + DecimalText(error.Number()) + u"\n" + error.Description() +
                  u" (" + error.Source() + u")",
              MB_ICONERROR);
}

// Without a window, a fatal language chain is shown in an error box (owned by the active
// window), and the program ends.
void ShowFatalLoopInBox(AppContext& context) {
  context.language.onFatalLoop = [&boxes = *context.boxes](TextView message) {
    ShowMessage(boxes, message, MB_OK | MB_ICONERROR);
  };
}

// The window could not be created or shown: offer the installer instead.
void OfferInstaller(const TextSource& texts, MessageBoxService& boxes, ShellService& shell) {
  if (ShowMessage(boxes, LookupText(texts, text_id::kAskInstallControl),
                  MB_YESNO | MB_ICONWARNING) != IDYES)
    return;
  const Text installer = LookupText(texts, text_id::kInstallerPath, Text(kDefaultInstaller));
  try {
    OpenWithShell(shell, installer, SW_SHOWNORMAL);
  } catch (const LauncherError&) {
    ShowMessage(boxes, FormatText(LookupText(texts, text_id::kInstallerOpenFailed), {installer}),
                MB_OK | MB_ICONERROR);
  }
}

}  // namespace

std::optional<Text> DirectoryCodePageLoss(TextView directory) {
  Text decoded = DecodeText(EncodeText(directory, 0), 0);
  if (decoded == directory) return std::nullopt;
  return decoded;
}

Text ApiTooOldMessage(std::int32_t reported) {
  const std::initializer_list<Text> args = {DecimalText(RequiredApiVersion), DecimalText(reported)};
  return FormatText(u"kvlapi.dll 版本过低,请升级到版本{1}以上!", args) + u"\n" +
         FormatText(u"Version of kvlapi.dll is too low. Please upgrade to version not less "
                    u"than {1}.",
                    args) +
         u"\n";
}

bool Main(AppContext& context, const MainWindowFactory& showWindow) {
  InitAppInfo();
  // Windows always sets %APPDATA%; here it falls back to the XDG configuration folder.
  platform::EnsureAppDataDefault();
  try {
    // The folder holds the player's account file: private to its owner when made here.
    CreatePath(ExpandEnv(u"%APPDATA%/KVL/"), 0700);
  } catch (const LauncherError& e) {
    ShowStartupError(*context.boxes, e);
    return false;
  }
  OpenLog();
  ShowFatalLoopInBox(context);
  context.language.SetSystemLanguage();

  WriteLog(u"Zelvix LAN Launcher Ver " + GetOwnVersionText());
  WriteLog(u"Win Ver " + GetWindowsVersion());
  std::int32_t api = 0;
  try {
    api = KvlApiVersion();
  } catch (const LauncherError& e) {  // no usable support library beside the launcher
    ShowStartupError(*context.boxes, e);
    return false;
  }
  WriteLog(u"KVLAPIVer " + DecimalText(api));
  WriteLog(u"KVLAPIVerNeeded " + DecimalText(RequiredApiVersion));
  if (api < RequiredApiVersion) {
    ShowMessage(*context.boxes, ApiTooOldMessage(api), MB_OK | MB_ICONERROR);
    return false;
  }

  context.appPath = GetAppDir();
  try {
    if (const auto lost = DirectoryCodePageLoss(context.appPath)) {
      ShowMessage(*context.boxes,
                  FormatText(LookupText(context.Texts(), text_id::kDirNotInCodePage), {*lost}),
                  MB_OK | MB_ICONERROR);
      return false;
    }
  } catch (const LauncherError& e) {
    ShowStartupError(*context.boxes, e);
    return false;
  }

  if (!showWindow) return true;
  try {
    showWindow();
  } catch (const std::exception&) {
    ShowFatalLoopInBox(context);  // the window that failed may have set its own
    OfferInstaller(context.Texts(), *context.boxes, *context.shell);
    return false;
  }
  return true;
}

}  // namespace launcher

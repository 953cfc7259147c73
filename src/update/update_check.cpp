#include "update/update_check.h"

#include <exception>

#include "lang/text_format.h"
#include "lang/text_ids.h"
#include "lang/text_lookup.h"
#include "platform/event_loop.h"
#include "util/compare_version.h"
#include "update/update_query.h"
#include "util/app_info.h"
#include "base/error.h"
#include "util/shell.h"

namespace launcher {

namespace {

bool g_running = false;

// The download address comes from the network: only a web address may reach the shell, never a
// local program or another scheme's handler.
bool IsWebAddress(TextView address) {
  const auto colon = address.find(u"://");
  if (colon == TextView::npos) return false;
  Text scheme(address.substr(0, colon));
  for (char16_t& c : scheme) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return (scheme == u"http" || scheme == u"https") && address.size() > colon + 3;
}

class RunningFlag {
 public:
  RunningFlag() { g_running = true; }
  ~RunningFlag() { g_running = false; }
  RunningFlag(const RunningFlag&) = delete;
  RunningFlag& operator=(const RunningFlag&) = delete;
};

UpdateOutcome RunCheck(WindowHandle owner, const UpdateSettings& settings, TextView gameVersion) {
  const UpdateInfo info = QueryUpdate(settings.UpdateAppName, gameVersion, settings.UpdateUrl,
                                      [] { platform::DoEvents(); });
  if (info.Failed != 0 || !IsWebAddress(info.DownloadUrl)) {
    ShowMessage(LookupText(text_id::kUpdateCheckFailed), MB_ICONWARNING, GetAppTitle());
    return UpdateOutcome::Failed;
  }
  if (CompareVersion(info.NewVersion, gameVersion) < 1) {
    ShowMessage(LookupText(text_id::kUpToDate), MB_ICONINFORMATION, GetAppTitle());
    return UpdateOutcome::UpToDate;
  }
  const Text question = FormatText(LookupText(text_id::kUpdateAvailable), {info.NewVersion});
  if (ShowMessageFor(owner, question, MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return UpdateOutcome::NewerDeclined;
  }
  OpenWithShell(info.DownloadUrl, SW_SHOWNORMAL);
  return UpdateOutcome::NewerOpened;
}

}  // namespace

bool UpdateCheckRunning() { return g_running; }

UpdateOutcome CheckForUpdate(WindowHandle owner, const UpdateSettings& settings,
                             TextView gameVersion) {
  if (g_running) return UpdateOutcome::Busy;
  const RunningFlag running;
  try {
    return RunCheck(owner, settings, gameVersion);
  } catch (const std::exception&) {
    // LauncherError and anything else of the steps above: the one failure message.
  }
  try {
    ShowMessage(LookupText(text_id::kUpdateCheckFailed), MB_ICONWARNING, GetAppTitle());
  } catch (const std::exception&) {
    // Not even the message could be shown; the button must not take the window down with it.
  }
  return UpdateOutcome::Failed;
}

}  // namespace launcher

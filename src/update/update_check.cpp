#include "update/update_check.h"

#include <exception>

#include "base/error.h"
#include "base/scoped_flag.h"
#include "lang/text_format.h"
#include "lang/text_ids.h"
#include "lang/text_lookup.h"
#include "platform/event_loop.h"
#include "update/update_query.h"
#include "util/app_info.h"
#include "util/compare_version.h"
#include "util/shell.h"

namespace launcher {

namespace {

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

UpdateOutcome RunCheck(WindowHandle owner, const UpdateSettings& settings, TextView gameVersion,
                       const UpdateCheckServices& services) {
  const TextSource& texts = services.texts;
  const UpdateInfo info =
      QueryUpdate(settings.UpdateAppName, gameVersion, settings.UpdateUrl,
                  [&services] { services.clock.ProcessPendingEvents(); }, services.limits);
  if (info.Failed != 0 || !IsWebAddress(info.DownloadUrl)) {
    ShowMessage(services.boxes, LookupText(texts, text_id::kUpdateCheckFailed), MB_ICONWARNING,
                GetAppTitle());
    return UpdateOutcome::Failed;
  }
  if (CompareVersion(info.NewVersion, gameVersion) < 1) {
    ShowMessage(services.boxes, LookupText(texts, text_id::kUpToDate), MB_ICONINFORMATION,
                GetAppTitle());
    return UpdateOutcome::UpToDate;
  }
  const Text question = FormatText(LookupText(texts, text_id::kUpdateAvailable), {info.NewVersion});
  if (ShowMessageFor(services.boxes, owner, question, MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return UpdateOutcome::NewerDeclined;
  }
  OpenWithShell(services.shell, info.DownloadUrl, SW_SHOWNORMAL);
  return UpdateOutcome::NewerOpened;
}

}  // namespace

UpdateOutcome UpdateChecker::Check(WindowHandle owner, const UpdateSettings& settings,
                                   TextView gameVersion, const UpdateCheckServices& services) {
  if (running_) return UpdateOutcome::Busy;
  const ScopedFlag running(running_);
  try {
    return RunCheck(owner, settings, gameVersion, services);
  } catch (const std::exception&) {
    // LauncherError and anything else of the steps above: the one failure message.
  }
  try {
    ShowMessage(services.boxes, LookupText(services.texts, text_id::kUpdateCheckFailed),
                MB_ICONWARNING, GetAppTitle());
  } catch (const std::exception&) {
    // Not even the message could be shown; the button must not take the window down with it.
  }
  return UpdateOutcome::Failed;
}

}  // namespace launcher

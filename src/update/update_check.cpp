#include "update/update_check.h"

#include <exception>

#include "base/error.h"
#include "base/scoped_flag.h"
#include "lang/text_format.h"
#include "lang/text_ids.h"
#include "lang/text_lookup.h"
#include "platform/event_loop.h"
#include "update/update_query.h"
#include "util/activity_log.h"
#include "util/app_info.h"
#include "util/compare_version.h"
#include "util/shell.h"

namespace launcher {

namespace {

constexpr char16_t kNoOpenerText[] =
    u"The download page cannot be opened: xdg-open, the desktop's opener, is not installed. "
    u"Install it (sudo apt install xdg-utils), or open this address in your web browser "
    u"yourself: {1}";
constexpr char16_t kOpenFailedText[] =
    u"The download page could not be opened: the desktop's opener gave up ({2}). Install a web "
    u"browser and make it the default (xdg-settings set default-web-browser), or open this "
    u"address in your web browser yourself: {1}";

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
  if (services.shell.Open(info.DownloadUrl, SW_SHOWNORMAL) > 32) return UpdateOutcome::NewerOpened;
  // The check went well; only the desktop could not hand the address on. The player gets the
  // address to open by hand.
  const platform::DesktopOpenFailure why = services.shell.LastOpenFailure();
  WriteLog(u"cmCheckUpdate: the desktop could not open " + info.DownloadUrl + u": " +
           (why.problem == platform::OpenProblem::OpenerFailed
                ? why.detail
                : Text(u"xdg-open is not installed")));
  const Text message =
      why.problem == platform::OpenProblem::OpenerFailed
          ? FormatText(LookupText(texts, text_id::kDownloadOpenFailed, Text(kOpenFailedText)),
                       {info.DownloadUrl, why.detail})
          : FormatText(LookupText(texts, text_id::kDownloadNoOpener, Text(kNoOpenerText)),
                       {info.DownloadUrl});
  ShowMessageFor(services.boxes, owner, message, MB_OK | MB_ICONWARNING);
  return UpdateOutcome::NotOpened;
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

#include "util/app_info.h"

#include <string>

#include "base/number_text.h"
#include "base/utf.h"
#include "platform/environment.h"
#include "platform/paths.h"

namespace launcher {

namespace {
// Process-wide: the running executable and its version resources are the process's own.
AppInfo& Info() {
  static AppInfo info;
  return info;
}
}  // namespace

void InitAppInfo() {
  AppInfo& info = Info();
  info.ExePath = ExecutablePath();
  const auto nul = info.ExePath.find(u'\0');
  if (nul != Text::npos) info.ExePath.resize(nul);
  // Linux reports "/" where Windows reports "\"; either ends the folder part.
  const auto last = info.ExePath.find_last_of(u"\\/");
  info.ExeDir = last == Text::npos ? Text() : info.ExePath.substr(0, last + 1);
  info.OwnVersion = ReadVersionInfo(info.ExePath);
}

const AppInfo& GetAppInfo() { return Info(); }

Text GetAppDir() { return Info().ExeDir; }

Text GetOwnVersionText() { return Info().OwnVersion.FileVersionText; }

Text GetOwnRevisionText() { return DecimalText(Info().OwnVersion.FileRevision); }

Text GetAppTitle() { return u"Launcher"; }

Text GetEnv(TextView name) { return platform::GetEnvironmentText(name); }

void SetEnv(TextView name, TextView value) { platform::SetEnvironmentText(name, value); }

Text ExpandEnv(TextView text) { return platform::ExpandEnvironmentText(text); }

}  // namespace launcher

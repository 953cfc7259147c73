// The update button's work (cmCheckUpdate_Click, kept out of the window): query the update
// service, compare the versions, tell the user and, when asked to, open the download address.
#pragma once

#include "util/dialogs.h"
#include "base/types.h"

namespace launcher {

// The settings the check needs (launcher.ini, [Update]).
struct UpdateSettings {
  Text UpdateAppName;
  Text UpdateUrl;
};

enum class UpdateOutcome {
  Busy,          // a check was already under way: this press did nothing
  Failed,        // text 0x1F000015 was shown (warning)
  UpToDate,      // text 0x1F000014 was shown (information)
  NewerDeclined, // text 0x1F000013 was asked and answered No
  NewerOpened,   // ... answered Yes, and the download address was handed to the shell
};

// Runs the whole check and shows its outcome. The window keeps painting while the network is
// waited on; a press that arrives meanwhile returns Busy at once without a message. Failures
// (no ":" in the address, no answer, a status of 400 or more, an answer without "update",
// "newver" or "downurl", a version part beyond 32 bits, a download address that is not http or
// https, the shell refusing it) all end in text 0x1F000015. Never raises.
UpdateOutcome CheckForUpdate(WindowHandle owner, const UpdateSettings& settings,
                             TextView gameVersion);

// True while CheckForUpdate is running (the window may grey its button meanwhile).
bool UpdateCheckRunning();

}  // namespace launcher

// The update button's work (cmCheckUpdate_Click, kept out of the window): query the update
// service, compare the versions, tell the user and, when asked to, open the download address.
#pragma once

#include "base/types.h"
#include "lang/text_lookup.h"
#include "platform/event_loop.h"
#include "update/http_client.h"
#include "util/dialogs.h"
#include "util/shell.h"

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
  NotOpened,     // ... answered Yes, and the desktop could not open it: the address and why
                 // were shown (text 0x1F000044 or 0x1F000045)
};

// What a check uses of the application's services: where its texts come from, the limits of its
// one exchange, the boxes that tell the outcome, the shell that opens the download address, and
// the clock whose pending events run while the network is waited on.
struct UpdateCheckServices {
  const TextSource& texts;
  const HttpLimits& limits;
  MessageBoxService& boxes;
  ShellService& shell;
  platform::WaitClock& clock;
};

// The update button's checker; the window owns one.
class UpdateChecker {
 public:
  // Runs the whole check and shows its outcome. The window keeps painting while the network is
  // waited on; a press that arrives meanwhile returns Busy at once without a message. Failures
  // (no ":" in the address, no answer, a status of 400 or more, an answer without "update",
  // "newver" or "downurl", a version part beyond 32 bits, a download address that is not http
  // or https) all end in text 0x1F000015; a download address the desktop cannot open is shown
  // with the cause and the fix instead. Never raises.
  UpdateOutcome Check(WindowHandle owner, const UpdateSettings& settings, TextView gameVersion,
                      const UpdateCheckServices& services);

  // True while Check is running (the window may grey its button meanwhile).
  bool Running() const { return running_; }

 private:
  bool running_ = false;
};

}  // namespace launcher

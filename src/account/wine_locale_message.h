// What the player is told when Wine gives the game another code page than the launcher's
// because a locale is missing, and the launcher could not make it: the cause and the fix.
#pragma once

#include "base/types.h"
#include "lang/text_lookup.h"
#include "platform/wine_locale.h"

namespace launcher {

// The message box's text in the current language (English by default).
Text WineLocaleMessage(const TextSource& texts, const platform::WineLocaleOutcome& outcome);

// The activity log's line for the same (English, for whoever reads the log).
Text WineLocaleLogLine(const platform::WineLocaleOutcome& outcome);

}  // namespace launcher

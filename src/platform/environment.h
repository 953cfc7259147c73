// The process environment with the Windows behaviour the launcher expects: names match without
// regard to case ("%appdata%" is APPDATA), a missing variable reads as empty text, setting a
// variable to the empty text keeps it defined, and "%NAME%" references expand by the rules of
// ExpandEnvironmentStringsW.
#pragma once

#include "base/types.h"

namespace launcher::platform {

// The variable's value; a missing variable (or a name that cannot be a variable name, such as
// one holding "=") gives the empty text.
Text GetEnvironmentText(TextView name);

// Sets the variable in this process, for children started afterwards, replacing any spelling
// of the name in another case. The value ends at its first U+0000, as a C string would; a name
// that cannot be set is ignored.
void SetEnvironmentText(TextView name, TextView value);

// Replaces each "%NAME%" whose variable exists by its value. A reference to a missing variable,
// "%%" and an unpaired "%" stay as written; after a failed reference the scan goes on at its
// closing "%", which may open the next reference ("%NOPE%HOME%" keeps "%NOPE" and expands
// "%HOME%").
Text ExpandEnvironmentText(TextView text);

// Gives APPDATA, the home of the per-user settings, a Linux meaning: when it is unset or empty
// it becomes $XDG_CONFIG_HOME (when that is an absolute path), else $HOME/.config. Without any
// home folder it stays unset.
void EnsureAppDataDefault();

}  // namespace launcher::platform

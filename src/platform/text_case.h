// Case-insensitive comparison of names, as the Windows profile functions compare section and
// key names: every code point is compared after Unicode simple case folding, so "ÄRGER" matches
// "ärger" and "ΣΊΣΥΦΟΣ" matches "σίσυφος", while no character ever expands ("ß" stays "ß").
#pragma once

#include "base/types.h"

namespace launcher::platform {

// True when both texts are equal after simple case folding. Unpaired surrogates compare as
// themselves.
bool EqualsIgnoreCase(TextView a, TextView b);

}  // namespace launcher::platform

// Text boxes with a typing limit: the limit applies to typing and pasting only, so a longer text
// set by the program (from the settings, say) stays whole, as a Windows edit limit does.
#pragma once

#include <cstdint>

#include "base/types.h"

class QLineEdit;

namespace launcher {

// Limits what can be typed into the box to `limit` characters (0: no limit).
void SetTypingLimit(QLineEdit* box, std::int32_t limit);
// The typing limit of a text box (0: none).
std::int32_t TypingLimit(const QLineEdit* box);
// Sets a text box's text without cutting it to the box's typing limit.
void SetBoxText(QLineEdit* box, TextView text);

}  // namespace launcher

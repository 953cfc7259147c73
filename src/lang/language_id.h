// The current language ID: the one process-wide 16-bit Windows language identifier that text
// lookup uses. Start-up gives it the system default; choosing a language changes it.
#pragma once

#include <cstdint>

namespace launcher {

std::uint16_t CurrentLanguageId();
void SetCurrentLanguageId(std::uint16_t id);
// Sets the current language ID to the system default language identifier.
void SetSystemLanguage();

}  // namespace launcher

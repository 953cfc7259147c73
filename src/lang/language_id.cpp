/*
 * Sets the current language ID to the system's default language.
 */
#include "lang/language_id.h"

#include "platform/system_locale.h"

namespace launcher {

void CurrentLanguage::SetSystemLanguage() { id = platform::GetSystemDefaultLangID(); }

}  // namespace launcher

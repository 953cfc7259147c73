#include "lang/language_id.h"

#include "platform/system_locale.h"

namespace launcher {

namespace {
std::uint16_t g_language_id = 0x0409;
}

std::uint16_t CurrentLanguageId() { return g_language_id; }
void SetCurrentLanguageId(std::uint16_t id) { g_language_id = id; }
void SetSystemLanguage() { g_language_id = platform::GetSystemDefaultLangID(); }

}  // namespace launcher

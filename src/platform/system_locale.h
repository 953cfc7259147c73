// The system's default language and its ANSI code page, as Windows reports them.
//
// On Linux the "system default language" is the locale of the process environment: the first
// non-empty of LC_ALL, LC_MESSAGES and LANG, with any ".encoding" and "@modifier" removed and
// mapped to a Windows language ID. A locale that names no known language ("C", "POSIX", unset,
// or something the table does not know) counts as English (United States), 0x0409, which is
// what an unconfigured Windows reports too.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace launcher::platform {

inline constexpr std::uint16_t kLangIdEnglishUS = 0x0409;

// The Windows language ID of a POSIX locale name such as "zh_CN.UTF-8" or "sr_RS@latin".
// A language without a country ("zh", "en") gets its most likely country (0x0804, 0x0409).
// Empty, "C", "POSIX" and unknown names give 0x0409.
std::uint16_t LangIdFromLocaleName(std::string_view locale);

// The language ID of the locale named by the first non-empty of LC_ALL, LC_MESSAGES and LANG,
// read from the environment now; 0x0409 when none is set.
std::uint16_t LangIdFromEnvironment();

// LangIdFromEnvironment() as it was at the first call, kept for the process (Windows does not
// change its system language under a running program); a test override wins.
std::uint16_t GetSystemDefaultLangID();

// The ANSI code page Windows uses for a language ID: 936 for Chinese (PRC, Singapore), 950 for
// Chinese (Taiwan, Hong Kong, Macao), 932 Japanese, 949 Korean, 874 Thai, 1250 to 1258 for
// the Central European, Cyrillic, Greek, Turkish, Hebrew, Arabic, Baltic and Vietnamese
// languages, 1252 for everything else (Western languages, and the Unicode-only languages that
// Windows cannot make the system language). The settings use the same table for ClientLocale.
std::uint32_t AnsiCodePageForLcid(std::uint16_t lcid);

// The system ANSI code page (what code page 0 stands for): the code page of
// GetSystemDefaultLangID().
std::uint32_t GetACP();

// Makes GetSystemDefaultLangID and GetACP report the given language until reset with nullopt.
// Only for tests; the real process never changes its system language.
void SetSystemLangIdForTesting(std::optional<std::uint16_t> langId);

}  // namespace launcher::platform

#include "platform/system_locale.h"

#include <unicode/uloc.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace launcher::platform {

namespace {

// -1 when no test override is active, else the overriding language ID. Process-wide: the system
// language (and with it the ANSI code page every text conversion uses) is the process's.
std::atomic<std::int32_t> g_langIdOverride{-1};

std::uint16_t LcidOf(const std::string& name) {
  return static_cast<std::uint16_t>(uloc_getLCID(name.c_str()) & 0xFFFF);
}

// A language without a country, which Windows never reports as the system language: the
// sublanguage is 0, or 0x1E or 0x1F as in the script-neutral forms (0x7804 "zh", 0x7C04).
bool IsNeutral(std::uint16_t lcid) {
  const unsigned sub = lcid >> 10;
  return sub == 0 || sub == 0x1E || sub == 0x1F;
}

// "zh" -> "zh_CN", "zh-Hant" -> "zh_TW": the most likely country of a language, without the
// script subtag (uloc_getLCID knows "zh_CN" but not "zh_Hans_CN" for every language).
std::string WithLikelyCountry(const std::string& name) {
  char likely[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_addLikelySubtags(name.c_str(), likely, sizeof likely, &status);
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return {};
  char language[ULOC_LANG_CAPACITY] = {};
  char country[ULOC_COUNTRY_CAPACITY] = {};
  status = U_ZERO_ERROR;
  uloc_getLanguage(likely, language, sizeof language, &status);
  uloc_getCountry(likely, country, sizeof country, &status);
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || language[0] == '\0' ||
      country[0] == '\0') {
    return {};
  }
  return std::string(language) + "_" + country;
}

}  // namespace

std::uint16_t LangIdFromLocaleName(std::string_view locale) {
  std::string name(locale.substr(0, locale.find_first_of(".@")));
  if (name.empty() || name == "C" || name == "POSIX") return kLangIdEnglishUS;
  // ICU would read a very long name as garbage anyway; a locale name is short.
  if (name.size() >= ULOC_FULLNAME_CAPACITY) return kLangIdEnglishUS;

  std::uint16_t lcid = LcidOf(name);
  if (lcid == 0 || IsNeutral(lcid)) {
    const std::string specific = WithLikelyCountry(name);
    if (!specific.empty()) {
      const std::uint16_t better = LcidOf(specific);
      if (better != 0 && (lcid == 0 || !IsNeutral(better))) lcid = better;
    }
  }
  return lcid == 0 ? kLangIdEnglishUS : lcid;
}

std::uint16_t LangIdFromEnvironment() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return LangIdFromLocaleName(value);
  }
  return kLangIdEnglishUS;
}

std::uint16_t GetSystemDefaultLangID() {
  const std::int32_t forced = g_langIdOverride.load(std::memory_order_relaxed);
  if (forced >= 0) return static_cast<std::uint16_t>(forced);
  static const std::uint16_t fromEnvironment = LangIdFromEnvironment();
  return fromEnvironment;
}

std::uint32_t AnsiCodePageForLcid(std::uint16_t lcid) {
  const std::uint16_t primary = lcid & 0x3FF;
  const std::uint16_t sub = lcid >> 10;
  switch (primary) {
    case 0x04:  // Chinese: Taiwan, Hong Kong, Macao and neutral Traditional use Big5
      return (lcid == 0x0404 || lcid == 0x0C04 || lcid == 0x1404 || lcid == 0x7C04) ? 950 : 936;
    case 0x11: return 932;   // Japanese
    case 0x12: return 949;   // Korean
    case 0x1E: return 874;   // Thai
    case 0x05:               // Czech
    case 0x0E:               // Hungarian
    case 0x15:               // Polish
    case 0x18:               // Romanian
    case 0x1B:               // Slovak
    case 0x1C:               // Albanian
    case 0x24:               // Slovenian
    case 0x42:               // Turkmen
      return 1250;
    case 0x1A:  // Croatian, Bosnian and Serbian: the Cyrillic forms use 1251
      switch (lcid) {
        case 0x0C1A: case 0x1C1A: case 0x201A: case 0x281A: case 0x301A: case 0x6C1A:
        case 0x7C1A:  // what ICU gives for "sr_RS", which is Cyrillic on Linux
          return 1251;
        default:
          return 1250;
      }
    case 0x02:               // Bulgarian
    case 0x19:               // Russian
    case 0x22:               // Ukrainian
    case 0x23:               // Belarusian
    case 0x28:               // Tajik
    case 0x2F:               // Macedonian
    case 0x3F:               // Kazakh
    case 0x40:               // Kyrgyz
    case 0x44:               // Tatar
    case 0x6D:               // Bashkir
    case 0x85:               // Sakha
      return 1251;
    case 0x50:  // Mongolian: Cyrillic in Mongolia; the Mongolian script is Unicode-only
      return sub == 0x02 ? 1252 : 1251;
    case 0x2C:               // Azerbaijani and Uzbek: Latin 1254, Cyrillic 1251
    case 0x43:
      return sub == 0x02 ? 1251 : 1254;
    case 0x08: return 1253;  // Greek
    case 0x1F: return 1254;  // Turkish
    case 0x0D: return 1255;  // Hebrew
    case 0x01:               // Arabic
    case 0x20:               // Urdu
    case 0x29:               // Persian
    case 0x80:               // Uyghur
    case 0x8C:               // Dari
      return 1256;
    case 0x25:               // Estonian
    case 0x26:               // Latvian
    case 0x27:               // Lithuanian
      return 1257;
    case 0x2A: return 1258;  // Vietnamese
    default: return 1252;
  }
}

std::uint32_t GetACP() {
  if (g_langIdOverride.load(std::memory_order_relaxed) >= 0) {
    return AnsiCodePageForLcid(GetSystemDefaultLangID());
  }
  static const std::uint32_t acp = AnsiCodePageForLcid(GetSystemDefaultLangID());
  return acp;
}

void SetSystemLangIdForTesting(std::optional<std::uint16_t> langId) {
  g_langIdOverride.store(langId ? *langId : -1, std::memory_order_relaxed);
}

}  // namespace launcher::platform

#include "lang/text_lookup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/number_text.h"
#include "lang/language_file.h"
#include "lang/language_id.h"
#include "support/kvlapi.h"
#include "util/dialogs.h"

namespace launcher {

namespace {

// A "rel" chain longer than this is taken for a loop.
constexpr int kMaxChainSteps = 100;

// One "rel" chain: the sections after `start`, each tried for the key. Returns true when the
// search is over (found, or fatal).
bool FollowChain(const LanguageFileReader& file, Text section, const LanguageFileReader::Name& key,
                 TextLookupResult& result) {
  for (int steps = 0; !section.empty();) {
    Text value = file.Read(LanguageFileReader::Prepare(section), key);
    ++steps;
    if (!value.empty()) {
      result.text = std::move(value);
      return true;
    }
    if (steps > kMaxChainSteps) {
      result.fatalMessage = FatalLoopMessage(section);
      return true;
    }
    section = file.Parent(section);
  }
  return false;
}

// Four upper-case hexadecimal digits of the low 16 bits of `value` as UTF-16 units, the first
// digit in the lowest unit (so in memory order).
constexpr std::uint64_t HexUnits(std::uint32_t value) {
  std::uint64_t units = 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t digit = (value >> (12 - 4 * i)) & 0xF;
    units |= static_cast<std::uint64_t>(HexDigit(digit)) << (16 * i);
  }
  return units;
}

// TextKey in `digits` (or a constant), for lookups that only pass the key on.
TextView KeyOf(std::int32_t textId, char16_t (&digits)[8]) {
  if (textId == -1) return u"font";
  if (textId == -2) return u"bgclr";
  const auto value = static_cast<std::uint32_t>(textId);
  // Written in one store: the key is read back at once, whole, to be hashed, which a store per
  // unit would hold up.
#if defined(__SSE2__)
  _mm_storeu_si128(reinterpret_cast<__m128i*>(digits),
                   _mm_set_epi64x(static_cast<long long>(HexUnits(value)),
                                  static_cast<long long>(HexUnits(value >> 16))));
#else
  const std::uint64_t halves[2] = {HexUnits(value >> 16), HexUnits(value)};
  std::memcpy(digits, halves, sizeof halves);
#endif
  return TextView(digits, 8);
}

}  // namespace

Text LanguageFilePath(const Text& appPath) { return appPath + Text(kLanguageFileName); }

Text TextKey(std::int32_t textId) {
  char16_t digits[8];
  return Text(KeyOf(textId, digits));
}

Text LanguageSection(std::uint16_t languageId) { return HexText(languageId, 4); }

Text FatalLoopMessage(TextView lastSection) {
  const Text file(kLanguageFileName);
  return u"检测到 " + file + u" 中有致命的循环嵌套!" + u"\n" +
         u"A fatal loop recursion is detected in " + file + u"!" + u"\n" + Text(lastSection);
}

TextLookupResult TryLookupText(const TextSource& source, std::int32_t textId,
                               const std::optional<Text>& defaultText) {
  return TryLookupText(LanguageFileReader(source.appPath), source.language.id, textId,
                       defaultText);
}

TextLookupResult TryLookupText(const LanguageFileReader& file, std::uint16_t language,
                               std::int32_t textId, const std::optional<Text>& defaultText) {
  // The key and sections are made ready once for every read of the lookup.
  using Name = LanguageFileReader::Name;
  char16_t digits[8];
  const Name key = LanguageFileReader::Prepare(KeyOf(textId, digits));
  TextLookupResult result;

  // The language itself, then its parents.
  const Name& own = file.SectionOf(language);
  result.text = file.Read(own, key);
  if (!result.text.empty()) return result;
  if (FollowChain(file, file.Parent(own.text), key, result)) return result;

  // Its primary language, then that one's parents.
  const Name& primary = file.SectionOf(language & 0x3FF);
  result.text = file.Read(primary, key);
  if (!result.text.empty()) return result;
  if (FollowChain(file, file.Parent(primary.text), key, result)) return result;

  static const Name defaultSection = LanguageFileReader::Prepare(u"Default");
  result.text = file.Read(defaultSection, key);
  if (!result.text.empty()) return result;

  // Last, whatever any offered language says, in list order.
  static const Name listKey = LanguageFileReader::Prepare(u"lang");
  const Text list = file.Read(defaultSection, listKey);
  for (std::size_t begin = 0; begin <= list.size();) {
    std::size_t end = list.find(u',', begin);
    if (end == Text::npos) end = list.size();
    if (end > begin) {
      const TextView offered = TextView(list).substr(begin, end - begin);
      result.text = file.Read(LanguageFileReader::Prepare(offered), key);
      if (!result.text.empty()) return result;
    }
    begin = end + 1;
  }

  // The fallback shows the number, so "font" is missing as FFFFFFFF.
  result.text = defaultText ? *defaultText : HexText(static_cast<std::uint32_t>(textId), 8);
  return result;
}

Text LookupText(const TextSource& source, std::int32_t textId,
                const std::optional<Text>& defaultText) {
  return LookupText(LanguageFileReader(source.appPath), source.language, textId, defaultText);
}

Text LookupText(const LanguageFileReader& file, const CurrentLanguage& language,
                std::int32_t textId, const std::optional<Text>& defaultText) {
  TextLookupResult result = TryLookupText(file, language.id, textId, defaultText);
  if (result.fatalMessage) EndOnFatalLanguageLoop(language, *result.fatalMessage);
  return std::move(result.text);
}

Text PickXmlTag(TextView text, TextView tag, std::int32_t start) {
  // The library reads up to a terminator, so both texts go over as terminated copies.
  const Text terminatedText(text);
  const Text terminatedTag(tag);
  std::int32_t position = -1;
  std::int32_t length = 0;
  std::int32_t unused = 0;
  Kvl().XMLPickTagPosW(&position, &length, terminatedText.c_str(), terminatedTag.c_str(), &unused,
                       start);
  if (position == -1) return u"^ERROR";
  if (position < 0 || static_cast<std::size_t>(position) > text.size()) return u"^ERROR";
  return Text(text.substr(static_cast<std::size_t>(position),
                          static_cast<std::size_t>(std::max(length, 0))));
}

void EndOnFatalLanguageLoop(const CurrentLanguage& language, TextView message) {
  if (language.onFatalLoop) {
    language.onFatalLoop(message);
  } else {
    ShowMessage(LastResortMessageBoxes(), message, MB_OK | MB_ICONERROR);
  }
  // At once: no destructors, no further window code; the log keeps no file open.
  std::_Exit(EXIT_FAILURE);
}

}  // namespace launcher

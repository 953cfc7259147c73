// Text lookup in the language file (module mLang): every message, caption and title the launcher
// shows comes from "Launcher/launcher-lang.ini" by text ID, for the current language ID, with a
// fixed chain of fallbacks so that a language may supply only part of its texts. Nothing is
// cached beyond one job: a lookup reads the file as it is at that moment, and the lookups of one
// language application share one read of it (a LanguageFileReader made for that application).
#pragma once

#include <cstdint>
#include <optional>

#include "base/types.h"
#include "lang/language_id.h"

namespace launcher {

class LanguageFileReader;

// The language file as messages name it, and its full path below the program's folder.
inline constexpr TextView kLanguageFileName = u"Launcher/launcher-lang.ini";
Text LanguageFilePath(const Text& appPath);

// What a lookup needs: the program's folder (ending in a separator), below which the language
// file lies, and the current language. The application's context hands them out together.
struct TextSource {
  const Text& appPath;
  const CurrentLanguage& language;
};

// The key of a text ID: "font" for -1, "bgclr" for -2, else eight upper-case hexadecimal digits
// (negative IDs in two's complement).
Text TextKey(std::int32_t textId);
// The section name of a language ID: four upper-case hexadecimal digits.
Text LanguageSection(std::uint16_t languageId);

// The bilingual message of a "rel" chain that never ends; the section the chain held last is
// appended on its own line.
Text FatalLoopMessage(TextView lastSection);

// A lookup's outcome: the text, or, when a "rel" chain ran past 100 sections, the fatal message
// that must end the program (text is then empty).
struct TextLookupResult {
  Text text;
  std::optional<Text> fatalMessage;
};

// The whole fallback chain for the language ID: its section, its "rel" chain, its
// primary language, that one's "rel" chain, "Default", then the offered languages in list order.
// An empty value counts as absent. Nothing found: the default when one is given (even an empty
// one), else the eight-digit key itself (FFFFFFFF for "font").
// Without a reader the file is read for this one lookup.
TextLookupResult TryLookupText(const TextSource& source, std::int32_t textId,
                               const std::optional<Text>& defaultText = std::nullopt);
TextLookupResult TryLookupText(const LanguageFileReader& file, std::uint16_t languageId,
                               std::int32_t textId,
                               const std::optional<Text>& defaultText = std::nullopt);

// TryLookupText for callers that only want the text. A fatal chain does not return: it goes to
// EndOnFatalLanguageLoop.
Text LookupText(const TextSource& source, std::int32_t textId,
                const std::optional<Text>& defaultText = std::nullopt);
Text LookupText(const LanguageFileReader& file, const CurrentLanguage& language,
                std::int32_t textId, const std::optional<Text>& defaultText = std::nullopt);

// The content of the first element <tag> at or after the 1-based start, through the support
// library's XMLPickTagPosW; "^ERROR" when there is none.
Text PickXmlTag(TextView text, TextView tag, std::int32_t start);

// Ends the program on a fatal "rel" chain through the language's handler (see CurrentLanguage).
[[noreturn]] void EndOnFatalLanguageLoop(const CurrentLanguage& language, TextView message);

}  // namespace launcher

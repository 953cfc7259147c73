// Putting a language onto a window (module mLang): it becomes the current language, and the
// window is given what the language file says for it, read once for the whole application.
// Every step that fails (a lookup, a file, a number out of range) is passed over and the next
// one runs.
#pragma once

#include <cstdint>
#include <optional>

#include "base/types.h"
#include "lang/language_id.h"
#include "lang/language_view.h"
#include "lang/pak_files.h"

namespace launcher {

// Raises error 6 when the size or character set is beyond 32 bits.
LanguageFont ParseLanguageFont(TextView value);

// The colour of a "bgclr" value as 0xRRGGBB from the stored red-low order; none for -1 and for
// values that are no colour (negative, above 0xFFFFFF). A value beyond 32 bits raises error 6.
std::optional<std::uint32_t> ParseBackgroundColour(TextView value);

// What an application reads and changes besides the window: the folder of the language file,
// the current language (the application makes the new one current), the pak archives the logo
// and icon come from, and whether the settings enable the update check.
struct LanguageServices {
  const Text& appPath;
  CurrentLanguage& language;
  PakIndex& pakIndex;
  bool updateEnabled = false;
};

// The font and background colour only.
void ApplyLanguage(const LanguageServices& services, std::uint16_t languageId,
                   LanguageView& view);
// The font and colour, then title, logo, icon, the captions in the form's order, the two
// frames with built-in captions, and the update button (shown and captioned only when the
// settings enable the update check).
void ApplyLanguage(const LanguageServices& services, std::uint16_t languageId,
                   MainWindowLanguageView& view);

}  // namespace launcher

// Putting a language onto a window (module mLang): it becomes the current language, every
// control gets its font and background colour, and the main window its title, logo, icon and
// captions.
#pragma once

#include <cstdint>
#include <optional>

#include "app/app_context.h"
#include "base/types.h"

class QWidget;

namespace launcher {

// The font value of a language ("name,size,charset"): fields that are missing keep their start
// values (empty name, size 0, character set 0).
struct LanguageFont {
  Text name;
  std::int32_t size = 0;
  std::int32_t charset = 0;
};
// Raises error 6 when the size or character set is beyond 32 bits.
LanguageFont ParseLanguageFont(TextView value);

// The colour of a "bgclr" value as 0xRRGGBB from the stored red-low order; none for -1 and for
// values that are no colour (negative, above 0xFFFFFF). A value beyond 32 bits raises error 6.
std::optional<std::uint32_t> ParseBackgroundColour(TextView value);

// Name of the dynamic property that holds a control's font character set (Qt fonts have none).
inline constexpr const char* kCharsetProperty = "fontCharset";

// Applies the language, which becomes the context's current one: every failing step is passed
// over, and the pointer is restored.
void ApplyLanguage(AppContext& context, std::uint16_t languageId, QWidget* window);

}  // namespace launcher

// Putting a language onto a window of widgets: the language application of lang/ decides what
// the window shows, and a widget adapter shows it (controls found by their object names).
#pragma once

#include <cstdint>

#include "app/app_context.h"
#include "lang/language_application.h"

class QWidget;

namespace launcher {

// Name of the dynamic property that holds a control's font character set (Qt fonts have none).
inline constexpr const char* kCharsetProperty = "fontCharset";

// Applies the language, which becomes the context's current one, under the busy pointer, which
// is restored afterwards: the main window gets everything, any other window its font and colour.
void ApplyLanguage(AppContext& context, std::uint16_t languageId, QWidget* window);

}  // namespace launcher

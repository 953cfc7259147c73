/*
 * Applies a language to a view. Apply makes languageId current and opens one LanguageFileReader
 * that every lookup shares. It sets the font and colour through LookOf and, for the main window
 * only, continues in ApplyMainWindow. Each lookup and view call runs inside Step, so one that
 * throws leaves its target unchanged and the next still runs. ParseLanguageFont and
 * ParseBackgroundColour turn raw texts into values, with numbers read by LeadingInt32.
 */
#include "lang/language_application.h"

#include <tuple>

#include "base/number_text.h"
#include "lang/language_file.h"
#include "lang/language_id.h"
#include "lang/pak_files.h"
#include "lang/text_format.h"
#include "lang/text_ids.h"
#include "lang/text_lookup.h"
#include "util/app_info.h"

namespace launcher {

namespace {

constexpr TextView kSource = u"mLang.ApplyLanguage";

// Point sizes beyond this are a broken language file, not a font: the window would no longer
// fit any screen.
constexpr std::int32_t kLargestFontSize = 200;

// A step of the application: whatever it raises is passed over. Only the launcher's own
// errors and the library's are caught; a program end requested inside goes through.
template <typename Action>
void Step(Action&& step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

// Font and colour are separate steps, so a bad size does not stop the colour lookup. An empty
// name, a size outside 1 to 200 or a negative charset leaves that part of the look unset.
LanguageLook LookOf(const LanguageServices& services, const LanguageFileReader& file) {
  LanguageFont font;
  std::optional<std::uint32_t> colour;
  Step([&] {
    font = ParseLanguageFont(LookupText(file, services.language, text_id::kFont, Text()));
  });
  Step([&] {
    colour = ParseBackgroundColour(
        LookupText(file, services.language, text_id::kBackgroundColour, Text(u"-1")));
  });
  LanguageLook look;
  if (!font.name.empty()) look.fontName = font.name;
  if (font.size > 0 && font.size <= kLargestFontSize) look.fontSize = font.size;
  if (font.charset >= 0) look.charset = font.charset;
  look.colour = colour;
  return look;
}

void ApplyMainWindow(const LanguageServices& services, MainWindowLanguageView& view,
                     const LanguageFileReader& file) {
  Step([&] {
    // The title text is formatted with the program's own version as its one argument.
    view.SetTitle(FormatText(LookupText(file, services.language, text_id::kWindowTitle),
                             {GetOwnVersionText()}));
  });
  Step([&] {
    const Text logo = LookupText(file, services.language, text_id::kLogoFile, Text());
    Bytes bytes;
    // SetLogo is called only when the file names a logo and LoadFile finds it in the pak archives.
    if (!logo.empty() && LoadFile(services.pakIndex, logo, bytes)) view.SetLogo(bytes);
  });
  Step([&] {
    const Text icon = LookupText(file, services.language, text_id::kIconFile, Text());
    Bytes bytes;
    if (!icon.empty() && LoadFile(services.pakIndex, icon, bytes)) view.SetIcon(bytes);
  });
  // Entries follow the form's order; the second field of the two opRegGender entries picks the
  // male or female option.
  const std::pair<std::int32_t, ControlName> captions[] = {
      {text_id::kVersionTitleCaption, {"lbVersionTitle"}},
      {text_id::kLanguageFrameCaption, {"frLang"}},
      {text_id::kClientFrameCaption, {"frClient"}},
      {text_id::kServerIPCaption, {"lbServerIP"}},
      {text_id::kStartClientCaption, {"cmStartClient"}},
      {text_id::kIdCaption, {"lbID"}},
      {text_id::kPasswordCaption, {"lbPwd"}},
      {text_id::kServerPortCaption, {"lbServerPort"}},
      {text_id::kRegisterCaption, {"cmRegister"}},
      {text_id::kRegisterFrameCaption, {"frRegister"}},
      {text_id::kRegisterSubmitCaption, {"cmRegisterSubmit"}},
      {text_id::kRegIdCaption, {"lbRegID"}},
      {text_id::kRegPasswordCaption, {"lbRegPwd"}},
      {text_id::kRegPassword2Caption, {"lbRegPwd2"}},
      {text_id::kRegNickCaption, {"lbRegNick"}},
      {text_id::kRegGenderMaleCaption, {"opRegGender", 0}},
      {text_id::kRegGenderFemaleCaption, {"opRegGender", 1}},
      {text_id::kRegGenderCaption, {"lbRegGender"}},
      {text_id::kRegEmailCaption, {"lbRegEmail"}},
  };
  for (const auto& [id, control] : captions)
    Step([&, id = id, control = control] {
      view.SetCaption(control, LookupText(file, services.language, id));
    });
  // The built-in caption is the default, so a language without these texts shows it again
  // rather than the previous language's.
  const std::tuple<std::int32_t, ControlName, TextView> ownCaptions[] = {
      {text_id::kNetFrameCaption, {"frNet"}, kNetFrameCaption},
      {text_id::kD3DFrameCaption, {"frD3D"}, kD3DFrameCaption}};
  for (const auto& [id, control, builtIn] : ownCaptions)
    Step([&, id = id, control = control, builtIn = builtIn] {
      view.SetCaption(control, LookupText(file, services.language, id, Text(builtIn)));
    });
  Step([&] {
    // A disabled update check hides the button and leaves its caption as it was.
    if (services.updateEnabled) {
      view.ShowUpdateButton(true);
      view.SetCaption({"cmCheckUpdate"},
                      LookupText(file, services.language, text_id::kCheckUpdateCaption));
    } else {
      view.ShowUpdateButton(false);
    }
  });
}

// Both kinds of window: the language becomes current, and every lookup of this application
// is served from one read of the language file.
void Apply(const LanguageServices& services, std::uint16_t languageId, LanguageView& view,
           MainWindowLanguageView* main) {
  // services is const, but language is a reference, so the caller's current language changes here.
  // It changes before any lookup below and stays changed even if later steps fail.
  services.language.id = languageId;
  const LanguageFileReader file(services.appPath);
  view.SetLook(LookOf(services, file));
  if (main != nullptr) ApplyMainWindow(services, *main, file);
}

}  // namespace

LanguageFont ParseLanguageFont(TextView value) {
  LanguageFont font;
  if (value.empty()) return font;
  std::size_t start = 0;
  // The value holds up to three comma-separated fields: name, size and charset. "Serif,12" gives
  // the name Serif and size 12, and the charset keeps its default.
  for (int field = 0; field < 3 && start <= value.size(); ++field) {
    const std::size_t comma = value.find(u',', start);
    const TextView part =
        value.substr(start, comma == TextView::npos ? TextView::npos : comma - start);
    if (field == 0) font.name = Text(part);
    if (field == 1) font.size = LeadingInt32(part, kSource);
    if (field == 2) font.charset = LeadingInt32(part, kSource);
    if (comma == TextView::npos) break;
    start = comma + 1;
  }
  return font;
}

std::optional<std::uint32_t> ParseBackgroundColour(TextView value) {
  const std::int32_t bgr = LeadingInt32(value, kSource);
  // -1, the lookup's default, and any value above 0xFFFFFF give none.
  if (bgr < 0 || bgr > 0xFFFFFF) return std::nullopt;
  const auto v = static_cast<std::uint32_t>(bgr);
  // The low and high bytes swap places, so a stored 0x0000FF becomes 0xFF0000.
  return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

void ApplyLanguage(const LanguageServices& services, std::uint16_t languageId,
                   LanguageView& view) {
  Apply(services, languageId, view, nullptr);
}

void ApplyLanguage(const LanguageServices& services, std::uint16_t languageId,
                   MainWindowLanguageView& view) {
  // The view is passed both as its LanguageView base and as itself, so Apply also runs the
  // main-window steps.
  Apply(services, languageId, view, &view);
}

}  // namespace launcher

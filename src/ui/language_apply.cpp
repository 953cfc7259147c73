#include "ui/language_apply.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <tuple>

#include "ui/main_window.h"
#include "ui/picture_box.h"
#include "ui/qt_text.h"
#include "config/settings.h"
#include "ui/form_enhance.h"
#include "lang/language_file.h"
#include "lang/language_id.h"
#include "ui/logo_image.h"
#include "lang/pak_files.h"
#include "lang/text_format.h"
#include "lang/text_ids.h"
#include "lang/text_lookup.h"
#include "util/app_info.h"
#include "base/number_text.h"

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

void SetCaption(QWidget* control, const Text& caption) {
  const QString text = ToQString(caption);
  if (auto* frame = qobject_cast<QGroupBox*>(control)) {
    frame->setTitle(text);
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(text);
  }
}

void SetBackground(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  palette.setColor(QPalette::Base, colour);
  palette.setColor(QPalette::Button, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

void ApplyMainWindow(AppContext& context, fMain& w, const LanguageFileReader& file) {
  Step([&] {
    w.setWindowTitle(ToQString(
        FormatText(LookupText(file, context.language, text_id::kWindowTitle), {GetOwnVersionText()})));
  });
  Step([&] {
    const Text logo = LookupText(file, context.language, text_id::kLogoFile, Text());
    Bytes bytes;
    if (!logo.empty() && LoadFile(context.pakIndex, logo, bytes) && w.Drawing().Draw(w.picLogo->Canvas(), bytes) == 0)
      w.picLogo->update();
  });
  Step([&] {
    const Text icon = LookupText(file, context.language, text_id::kIconFile, Text());
    Bytes bytes;
    if (!icon.empty() && LoadFile(context.pakIndex, icon, bytes)) SetFormIcon(&w, bytes, true);
  });
  const std::pair<std::int32_t, QWidget*> captions[] = {
      {text_id::kVersionTitleCaption, w.lbVersionTitle},
      {text_id::kLanguageFrameCaption, w.frLang},
      {text_id::kClientFrameCaption, w.frClient},
      {text_id::kServerIPCaption, w.lbServerIP},
      {text_id::kStartClientCaption, w.cmStartClient},
      {text_id::kIdCaption, w.lbID},
      {text_id::kPasswordCaption, w.lbPwd},
      {text_id::kServerPortCaption, w.lbServerPort},
      {text_id::kRegisterCaption, w.cmRegister},
      {text_id::kRegisterFrameCaption, w.frRegister},
      {text_id::kRegisterSubmitCaption, w.cmRegisterSubmit},
      {text_id::kRegIdCaption, w.lbRegID},
      {text_id::kRegPasswordCaption, w.lbRegPwd},
      {text_id::kRegPassword2Caption, w.lbRegPwd2},
      {text_id::kRegNickCaption, w.lbRegNick},
      {text_id::kRegGenderMaleCaption, w.opRegGender[0]},
      {text_id::kRegGenderFemaleCaption, w.opRegGender[1]},
      {text_id::kRegGenderCaption, w.lbRegGender},
      {text_id::kRegEmailCaption, w.lbRegEmail},
  };
  for (const auto& [id, control] : captions)
    Step([&, id = id, control = control] { SetCaption(control, LookupText(file, context.language, id)); });
  // The built-in caption is the default, so a language without these texts shows it again
  // rather than the previous language's.
  const std::tuple<std::int32_t, QWidget*, TextView> ownCaptions[] = {
      {text_id::kNetFrameCaption, w.frNet, fMain::kNetFrameCaption},
      {text_id::kD3DFrameCaption, w.frD3D, fMain::kD3DFrameCaption}};
  for (const auto& [id, control, builtIn] : ownCaptions)
    Step([&, id = id, control = control, builtIn = builtIn] {
      SetCaption(control, LookupText(file, context.language, id, Text(builtIn)));
    });
  Step([&] {
    if (context.settings.UpdateEnabled != 0) {
      w.cmCheckUpdate->setVisible(true);
      SetCaption(w.cmCheckUpdate, LookupText(file, context.language, text_id::kCheckUpdateCaption));
    } else {
      w.cmCheckUpdate->setVisible(false);
    }
  });
}

}  // namespace

LanguageFont ParseLanguageFont(TextView value) {
  LanguageFont font;
  if (value.empty()) return font;
  std::size_t start = 0;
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
  if (bgr < 0 || bgr > 0xFFFFFF) return std::nullopt;
  const auto v = static_cast<std::uint32_t>(bgr);
  return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

void ApplyLanguage(AppContext& context, std::uint16_t languageId, QWidget* window) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  if (window == nullptr) return;

  context.language.id = languageId;
  // Every lookup of this application is served from this one read of the language file.
  const LanguageFileReader file(context.appPath);
  LanguageFont font;
  std::optional<std::uint32_t> colour;
  Step([&] { font = ParseLanguageFont(LookupText(file, context.language, text_id::kFont, Text())); });
  Step([&] { colour = ParseBackgroundColour(LookupText(file, context.language, text_id::kBackgroundColour, Text(u"-1"))); });

  if (colour) SetBackground(window, QColor::fromRgb(*colour));
  const QList<QWidget*> controls = window->findChildren<QWidget*>();
  for (QWidget* control : controls) {
    if (control->objectName().isEmpty()) continue;  // parts of a control, not controls
    QFont f = control->font();
    if (!font.name.empty()) f.setFamily(ToQString(font.name));
    if (font.size > 0 && font.size <= kLargestFontSize) f.setPointSize(font.size);
    control->setFont(f);
    if (font.charset >= 0) control->setProperty(kCharsetProperty, font.charset);
    if (colour) SetBackground(control, QColor::fromRgb(*colour));
  }

  if (auto* main = qobject_cast<fMain*>(window)) ApplyMainWindow(context, *main, file);
}

}  // namespace launcher

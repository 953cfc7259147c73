/*
 * Puts a language onto a window of widgets. ApplyLanguage wraps the window in a WidgetLanguageView
 * and hands that adapter to the language application, which calls back into SetLook, SetTitle,
 * SetLogo, SetIcon, SetCaption and ShowUpdateButton. The adapter finds controls by their object
 * names, and tells members of a control array apart by their "index" property. An fMain window is
 * passed with its image drawing as a MainWindowLanguageView; any other window is passed as a plain
 * LanguageView with no drawing. The busy pointer stays up for the whole call.
 */
#include "ui/language_apply.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>

#include "base/number_text.h"
#include "ui/form_enhance.h"
#include "ui/logo_image.h"
#include "ui/main_window.h"
#include "ui/picture_box.h"
#include "ui/qt_text.h"
#include "util/activity_log.h"

namespace launcher {

namespace {

// The same colour goes on the Window, Base and Button roles, so frames, edit boxes and buttons all
// take it. Auto-fill makes the widget paint that background itself instead of showing its
// parent's.
void SetBackground(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  palette.setColor(QPalette::Base, colour);
  palette.setColor(QPalette::Button, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// A window of widgets as the language application sees it.
class WidgetLanguageView final : public MainWindowLanguageView {
 public:
  WidgetLanguageView(QWidget& window, const ImageDrawing* drawing)
      : window_(window), drawing_(drawing) {}

  void SetLook(const LanguageLook& look) override {
    // The window is coloured first, then each named control in the loop below.
    if (look.colour) SetBackground(&window_, QColor::fromRgb(*look.colour));
    // Qt draws with another font then, which may lack the language's characters (boxes).
    if (look.fontName && !QFontDatabase::hasFamily(ToQString(*look.fontName))) {
      WriteLog(u"SetLook: the language's font \"" + *look.fontName +
               u"\" is not installed, so its text may show as boxes; install it (the shipped "
               u"languages name WenQuanYi Micro Hei: package fonts-wqy-microhei)");
    }
    // findChildren searches recursively, so controls inside group boxes are reached too.
    const QList<QWidget*> controls = window_.findChildren<QWidget*>();
    for (QWidget* control : controls) {
      if (control->objectName().isEmpty()) continue;  // parts of a control, not controls
      // Family and size are set separately, so a look without a font name or size keeps the
      // control's own value.
      QFont f = control->font();
      if (look.fontName) f.setFamily(ToQString(*look.fontName));
      if (look.fontSize) f.setPointSize(*look.fontSize);
      control->setFont(f);
      // This only stores the value for readers of kCharsetProperty; the QFont is not changed by
      // it.
      if (look.charset) control->setProperty(kCharsetProperty, *look.charset);
      if (look.colour) SetBackground(control, QColor::fromRgb(*look.colour));
    }
  }
  void SetTitle(TextView title) override { window_.setWindowTitle(ToQString(title)); }
  void SetLogo(const Bytes& image) override {
    auto* logo = window_.findChild<PictureBox*>(QStringLiteral("picLogo"));
    // Only the main window gets a drawing, so for other windows, and for a window without
    // "picLogo", the logo is ignored.
    if (logo == nullptr || drawing_ == nullptr) return;
    // Draw returns 0 only when it painted onto the persistent canvas; update() schedules the
    // repaint that shows it.
    if (drawing_->Draw(logo->Canvas(), image) == 0) {
      logo->update();
    } else {
      WriteLog(u"SetLogo: the logo (" + DecimalText(static_cast<std::int64_t>(image.size())) +
               u" bytes) is no picture that can be drawn; the window shows none");
    }
  }
  void SetIcon(const Bytes& iconFile) override {
    // With alsoOwner true, the application icon is replaced along with the window's.
    if (!SetFormIcon(&window_, iconFile, true)) {
      WriteLog(u"SetIcon: the icon file (" +
               DecimalText(static_cast<std::int64_t>(iconFile.size())) +
               u" bytes) holds no icon that can be used; the window keeps its own");
    }
  }
  // A name that matches nothing, or matches a widget that is neither a group box, a label nor a
  // button, leaves every caption as it was and logs nothing.
  void SetCaption(ControlName name, TextView caption) override {
    QWidget* control = Find(name);
    const QString text = ToQString(caption);
    if (auto* frame = qobject_cast<QGroupBox*>(control)) {
      frame->setTitle(text);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
      label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      button->setText(text);
    }
  }
  void ShowUpdateButton(bool shown) override {
    if (QWidget* button = Find({"cmCheckUpdate"})) button->setVisible(shown);
  }

 private:
  // A member of a control array carries its index in the "index" property.
  QWidget* Find(ControlName name) const {
    const QString objectName = QString::fromUtf8(name.name.data(), name.name.size());
    // Several widgets can share a name. A negative index takes the first match; otherwise the
    // index must equal the "index" property, so {"opRegGender", 1} finds the second gender option.
    for (QWidget* control : window_.findChildren<QWidget*>(objectName)) {
      if (name.index < 0) return control;
      const QVariant index = control->property("index");
      if (index.isValid() && index.toInt() == name.index) return control;
    }
    return nullptr;
  }

  QWidget& window_;
  const ImageDrawing* drawing_;  // the main window's; none for other windows
};

}  // namespace

void ApplyLanguage(AppContext& context, std::uint16_t languageId, QWidget* window) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The guard's destructor restores the cursor on every return, including the early one for a null
  // window.
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  if (window == nullptr) return;
  auto* main = qobject_cast<fMain*>(window);
  WidgetLanguageView view(*window, main != nullptr ? &main->Drawing() : nullptr);
  // UpdateEnabled is an integer setting; any nonzero value counts as enabled.
  const LanguageServices services{context.appPath, context.language, context.pakIndex,
                                  context.settings.UpdateEnabled != 0};
  if (main != nullptr) {
    // The static casts select which ApplyLanguage overload runs; the cast on the view object
    // itself decides it.
    ApplyLanguage(services, languageId, static_cast<MainWindowLanguageView&>(view));
  } else {
    ApplyLanguage(services, languageId, static_cast<LanguageView&>(view));
  }
}

}  // namespace launcher

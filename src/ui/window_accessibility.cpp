#include "ui/window_accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include "ui/mnemonic_text.h"
#include "ui/accessibility_reports.h"

namespace launcher {

namespace {

constexpr const char* kWindowClass = "launcher::fMain";
constexpr const char* kAnnouncerClass = "launcher::Announcer";

// The main window is a frame named by its title (Qt makes a plain top-level widget a
// "filler"); the announcer is a notification.
QAccessibleInterface* LauncherInterfaces(const QString& key, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr) return nullptr;
  if (key == QLatin1String(kWindowClass) && widget->isWindow())
    return new QAccessibleWidget(widget, QAccessible::Window);
  if (key == QLatin1String(kAnnouncerClass))
    return new QAccessibleWidget(widget, QAccessible::Notification);
  return nullptr;
}

// A caption with shortcut marks gets its words as the name; one without keeps Qt's own name,
// which follows the caption as it changes (the game version label is filled after a language
// is applied).
void NameByCaption(QWidget* control, const QString& caption) {
  const QString words = StripMnemonic(caption);
  const QString name = words == caption ? QString() : words;
  if (control->accessibleName() != name) control->setAccessibleName(name);
}

void SetDescription(QWidget* control, const QString& description) {
  if (control->accessibleDescription() != description)
    control->setAccessibleDescription(description);
}

}  // namespace

void InstallWindowAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(&LauncherInterfaces);
    InstallPasswordTextFilter();
    return true;
  }();
  (void)installed;
}

Announcer::Announcer(QWidget* window) : QWidget(window) {
  setObjectName(QStringLiteral("qt_announcer"));
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setGeometry(0, 0, 0, 0);
  hide();
}

void Announcer::Announce(const QString& sentence) {
  hide();
  setAccessibleName(sentence);
  show();
}

void NameControls(QWidget& window, const AccessibleWords& words) {
  for (QWidget* control : window.findChildren<QWidget*>()) {
    if (auto* box = qobject_cast<QGroupBox*>(control)) {
      NameByCaption(box, box->title());
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      NameByCaption(button, button->text());
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
      if (label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text()))
        NameByCaption(label, label->text());
      // A box is named by its label as the player reads it.
      if (QWidget* buddy = label->buddy(); buddy != nullptr &&
                                          qobject_cast<QAbstractButton*>(buddy) == nullptr)
        NameByCaption(buddy, label->text());
    }
  }
  // Both gender options carry the gender label: its words describe each of them.
  if (auto* gender = window.findChild<QLabel*>(QStringLiteral("lbRegGender"))) {
    for (auto* option : window.findChildren<QRadioButton*>(QStringLiteral("opRegGender")))
      SetDescription(option, LabelWords(gender->text()));
  }
  // A greyed-out Direct3D choice says why it cannot be changed.
  for (const char* name : {"opD3D8", "opD3D9"}) {
    if (auto* option = window.findChild<QRadioButton*>(QString::fromLatin1(name)))
      SetDescription(option, option->isEnabled() ? QString() : words.d3dUnavailable);
  }
}

void AnnounceLanguage(QWidget& window, QComboBox& box, Announcer& announcer,
                      const QString& sentence) {
  QAccessibleValueChangeEvent value(&box, box.currentText());
  QAccessible::updateAccessibility(&value);
  QAccessibleEvent title(&window, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&title);
  announcer.Announce(sentence);
}

}  // namespace launcher

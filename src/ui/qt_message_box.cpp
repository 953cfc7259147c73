#include "ui/qt_message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace launcher {

namespace {

QMessageBox::StandardButton ToQt(std::int32_t code) {
  switch (code) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::NoButton;
  }
}

QMessageBox::Icon ToQt(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

QString ToQString(const Text& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::int32_t QtMessageBox::Show(const MessageRequest& request) {
  const MessageStyle style = DecodeMessageStyle(request.style);
  QMessageBox box(request.owner);
  box.setWindowTitle(ToQString(request.caption));
  // Texts may come from a server or a language file: never let them be read as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(ToQString(request.text));
  // A message may carry what the player has to type elsewhere (an address to open by hand, a
  // command): it can be selected and copied.
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  box.setIcon(ToQt(style.icon));
  box.setWindowModality(request.owner ? Qt::WindowModal : Qt::ApplicationModal);
  for (std::int32_t code : style.buttons) box.addButton(ToQt(code));
  box.setDefaultButton(ToQt(style.defaultButton));
  box.setEscapeButton(box.button(ToQt(style.escapeButton)));
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  if (clicked == nullptr) return style.escapeButton;
  for (std::int32_t code : style.buttons) {
    if (box.button(ToQt(code)) == clicked) return code;
  }
  return style.escapeButton;
}

WindowHandle QtMessageBox::ActiveWindow() { return QApplication::activeWindow(); }

}  // namespace launcher

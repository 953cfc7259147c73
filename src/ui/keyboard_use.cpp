#include "ui/keyboard_use.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QRadioButton>
#include <QTimer>

namespace launcher {

namespace {

// Presses its button on Enter; one filter serves every button.
class EnterPresses final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    const Qt::KeyboardModifiers others = key->modifiers() & ~Qt::KeypadModifier;
    if (others != Qt::NoModifier) return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button == nullptr || !button->isEnabled()) return false;
    if (!key->isAutoRepeat()) button->click();
    return true;
  }
};

}  // namespace

RadioTabStop::RadioTabStop(std::vector<QRadioButton*> group, QObject* parent)
    : QObject(parent), group_(std::move(group)) {
  for (QRadioButton* option : group_) {
    connect(option, &QAbstractButton::toggled, this, [this] { Update(); });
    option->installEventFilter(this);
  }
  Update();
}

void RadioTabStop::Update() {
  QRadioButton* stop = nullptr;
  for (QRadioButton* option : group_)
    if (option->isChecked()) stop = option;
  if (stop == nullptr) {
    for (QRadioButton* option : group_)
      if (stop == nullptr && option->isEnabled()) stop = option;
  }
  for (QRadioButton* option : group_) {
    const Qt::FocusPolicy policy = option->focusPolicy();
    option->setFocusPolicy(option == stop ? Qt::FocusPolicy(policy | Qt::TabFocus)
                                          : Qt::FocusPolicy(policy & ~Qt::TabFocus));
  }
}

bool RadioTabStop::eventFilter(QObject* watched, QEvent* event) {
  // Qt makes a focused option its group's Tab stop when it takes the focus (a click on the
  // option, a label's shortcut); the checked one gets it back once that is done.
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::EnabledChange)
    QTimer::singleShot(0, this, [this] { Update(); });
  return QObject::eventFilter(watched, event);
}

void PressOnEnter(QAbstractButton* button) {
  static EnterPresses* filter = new EnterPresses;  // lives as long as the program
  button->installEventFilter(filter);
}

}  // namespace launcher

// The window tests reach the main window's controls the way its language file and the end to
// end scripts do: by object name (and, for a control array, the member's "index").
#pragma once

#include <QWidget>

#include <stdexcept>
#include <string>
#include <vector>

namespace launcher::testing {

// The control of that name and type; a missing one fails the test at once.
template <typename T>
T* Child(const QWidget& window, const char* name, int index = -1) {
  for (T* control : window.findChildren<T*>(QString::fromUtf8(name))) {
    if (index < 0 || control->property("index").toInt() == index) return control;
  }
  throw std::logic_error(std::string("no control named ") + name);
}

// Every control of the window (widgets with an object name; Qt's own parts start with "qt_").
inline std::vector<QWidget*> Controls(const QWidget& window) {
  std::vector<QWidget*> controls;
  for (QWidget* child : window.findChildren<QWidget*>()) {
    const QString name = child->objectName();
    if (!name.isEmpty() && !name.startsWith(QStringLiteral("qt_"))) controls.push_back(child);
  }
  return controls;
}

}  // namespace launcher::testing

// The launcher's reports to assistive technology pass its own update handler before the bus:
// it keeps what is typed into a password box off the bus (Qt reports every inserted and
// removed character of a text box, password boxes included), and it puts a box's focus report
// before the caret reports its taking the focus causes.
#pragma once

#include <QAccessible>

#include <functional>
#include <memory>

namespace launcher {

// What becomes of one accessibility report before it reaches the bus.
struct FilteredAccessibleEvent {
  // The report to pass on in place of the original: nothing (pass the original), a
  // rewritten one, or dropped (`drop` set).
  std::unique_ptr<QAccessibleEvent> replacement;
  bool drop = false;
};

// A text report of a box whose text is hidden (a QLineEdit in Password or
// PasswordEchoOnEdit mode) is rewritten with "*" for every character, so the reader hears
// how many characters changed and never which; a box with no echo at all reports nothing.
// Every other report is passed on unchanged.
FilteredAccessibleEvent FilterPasswordText(QAccessibleEvent* event);

// Installs the filter as Qt's accessibility update handler, in front of the handler that was
// there (or of the platform's bridge). The handler also puts the focus report of a box before
// the caret and selection reports its taking the focus causes, so that a screen reader
// announces the box. Once per process; later calls do nothing.
void InstallPasswordTextFilter();

}  // namespace launcher

/*
 * Stands between Qt's accessibility reports and the bus. FilteringHandler first sends each report
 * through FilterPasswordText, which rewrites or drops text reports of hidden boxes, then through
 * HoldCaretBeforeFocus, which stores the focus widget's caret and selection reports until its
 * focus report is out. ReleaseHeld lets the held reports go, either right after that focus report
 * or from a zero-delay timer. Forward hands each report on. One static HeldReports keeps this
 * state for the whole process.
 */
#include "ui/accessibility_reports.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <vector>

namespace launcher {

namespace {

enum class Hiding { Shown, Masked, Silent };

Hiding HidingOf(const QAccessibleEvent* event) {
  QObject* object = event->object();
  if (object == nullptr) {
    if (QAccessibleInterface* iface = event->accessibleInterface()) object = iface->object();
  }
  const auto* box = qobject_cast<const QLineEdit*>(object);
  if (box == nullptr) return Hiding::Shown;
  switch (box->echoMode()) {
    case QLineEdit::Normal:
      return Hiding::Shown;
    case QLineEdit::NoEcho:
      return Hiding::Silent;
    case QLineEdit::Password:
    case QLineEdit::PasswordEchoOnEdit:
      break;
  }
  return Hiding::Masked;
}

// One star per UTF-16 unit, so a character outside the Basic Multilingual Plane gives two stars.
QString Masked(const QString& text) { return QString(text.size(), QLatin1Char('*')); }

QAccessible::UpdateHandler previousHandler = nullptr;

void Forward(QAccessibleEvent* event) {
  if (previousHandler != nullptr) {
    previousHandler(event);
    return;
  }
  // No handler before ours: the platform's bridge takes the report, reached through Qt's
  // own path with ours stepped aside for the one call.
  QAccessible::UpdateHandler ours = QAccessible::installUpdateHandler(nullptr);
  QAccessible::updateAccessibility(event);
  QAccessible::installUpdateHandler(ours);
}

QObject* ObjectOf(const QAccessibleEvent* event) {
  if (QObject* object = event->object()) return object;
  QAccessibleInterface* iface = event->accessibleInterface();
  return iface != nullptr ? iface->object() : nullptr;
}

// A box taking the focus moves its caret (and selects its text) while Qt delivers the focus,
// before Qt reports the focus itself; a screen reader then meets the caret of a box it does
// not know has the focus and stays silent on the first visit. Those reports are held until
// the focus report has gone out (or the event loop turns, should none come).
struct HeldReports {
  // The object whose focus report went out last; its caret reports pass straight through.
  QPointer<QObject> reportedFocus;
  // The object the held reports belong to. QPointer turns null if it is deleted, and ReleaseHeld
  // then drops the reports.
  QPointer<QObject> owner;
  std::vector<std::unique_ptr<QAccessibleEvent>> events;
  bool flushScheduled = false;
};

HeldReports& Held() {
  static HeldReports held;
  return held;
}

// Held reports must outlive the call, so each is rebuilt as an owned event. A report with no
// interface cannot be rebuilt and is forwarded at once.
std::unique_ptr<QAccessibleEvent> CopyCaretReport(QAccessibleEvent* event) {
  QAccessibleInterface* iface = event->accessibleInterface();
  if (iface == nullptr) return nullptr;
  if (event->type() == QAccessible::TextSelectionChanged) {
    const auto* e = static_cast<const QAccessibleTextSelectionEvent*>(event);
    auto copy = std::make_unique<QAccessibleTextSelectionEvent>(iface, e->selectionStart(),
                                                                e->selectionEnd());
    copy->setCursorPosition(e->cursorPosition());
    return copy;
  }
  const auto* e = static_cast<const QAccessibleTextCursorEvent*>(event);
  return std::make_unique<QAccessibleTextCursorEvent>(iface, e->cursorPosition());
}

void ReleaseHeld() {
  HeldReports& held = Held();
  std::vector<std::unique_ptr<QAccessibleEvent>> events = std::move(held.events);
  held.events.clear();
  const bool ownerAlive = !held.owner.isNull();
  // Marking the owner as reported lets its later caret reports pass without being held.
  if (ownerAlive) held.reportedFocus = held.owner;
  held.owner = nullptr;
  if (!ownerAlive) return;
  for (const auto& event : events) Forward(event.get());
}

bool HoldCaretBeforeFocus(QAccessibleEvent* event) {
  const QAccessible::Event type = event->type();
  if (type != QAccessible::TextCaretMoved && type != QAccessible::TextSelectionChanged)
    return false;
  QObject* object = ObjectOf(event);
  HeldReports& held = Held();
  if (object == nullptr || object != QApplication::focusWidget() ||
      object == held.reportedFocus.data())
    return false;
  std::unique_ptr<QAccessibleEvent> copy = CopyCaretReport(event);
  if (!copy) return false;
  // A report for another object throws away what was held for the previous one.
  if (held.owner.data() != object) {
    held.events.clear();
    held.owner = object;
  }
  held.events.push_back(std::move(copy));
  if (!held.flushScheduled) {
    held.flushScheduled = true;
    // The flag is cleared before ReleaseHeld, so the next report held schedules a new timer.
    QTimer::singleShot(0, [] {
      Held().flushScheduled = false;
      ReleaseHeld();
    });
  }
  return true;
}

void FilteringHandler(QAccessibleEvent* event) {
  FilteredAccessibleEvent filtered = FilterPasswordText(event);
  if (filtered.drop) return;
  QAccessibleEvent* report = filtered.replacement ? filtered.replacement.get() : event;
  if (HoldCaretBeforeFocus(report)) return;
  Forward(report);
  // The focus report goes out before the held ones. A focus report for some other object discards
  // them.
  if (report->type() == QAccessible::Focus) {
    HeldReports& held = Held();
    QObject* focused = ObjectOf(report);
    held.reportedFocus = focused;
    if (held.owner.data() == focused) {
      ReleaseHeld();
    } else {
      held.events.clear();
      held.owner = nullptr;
    }
  }
}

}  // namespace

FilteredAccessibleEvent FilterPasswordText(QAccessibleEvent* event) {
  FilteredAccessibleEvent out;
  if (event == nullptr) return out;
  const QAccessible::Event type = event->type();
  if (type != QAccessible::TextInserted && type != QAccessible::TextRemoved &&
      type != QAccessible::TextUpdated) {
    return out;
  }
  const Hiding hiding = HidingOf(event);
  if (hiding == Hiding::Shown) return out;
  if (hiding == Hiding::Silent) {
    out.drop = true;
    return out;
  }
  QAccessibleInterface* iface = event->accessibleInterface();
  if (iface == nullptr) {
    out.drop = true;  // a report that cannot be rewritten is not passed on
    return out;
  }
  // The change position is kept and the text becomes stars; an update masks both the removed and
  // the inserted text. Typing "ab" at 3 is reported as "**" at 3.
  switch (type) {
    case QAccessible::TextInserted: {
      const auto* e = static_cast<const QAccessibleTextInsertEvent*>(event);
      out.replacement = std::make_unique<QAccessibleTextInsertEvent>(iface, e->changePosition(),
                                                                      Masked(e->textInserted()));
      break;
    }
    case QAccessible::TextRemoved: {
      const auto* e = static_cast<const QAccessibleTextRemoveEvent*>(event);
      out.replacement = std::make_unique<QAccessibleTextRemoveEvent>(iface, e->changePosition(),
                                                                      Masked(e->textRemoved()));
      break;
    }
    default: {
      const auto* e = static_cast<const QAccessibleTextUpdateEvent*>(event);
      out.replacement = std::make_unique<QAccessibleTextUpdateEvent>(
          iface, e->changePosition(), Masked(e->textRemoved()), Masked(e->textInserted()));
      break;
    }
  }
  return out;
}

void InstallPasswordTextFilter() {
  // The lambda runs once per process, so a second call cannot make previousHandler point back at
  // FilteringHandler.
  static const bool installed = [] {
    previousHandler = QAccessible::installUpdateHandler(&FilteringHandler);
    return true;
  }();
  (void)installed;
}

}  // namespace launcher

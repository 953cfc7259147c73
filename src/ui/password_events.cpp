/*
 * Rewrites accessibility reports of password boxes so that screen readers get masked text.
 * InstallPasswordTextFilter puts FilteringHandler in front of whatever update handler was
 * installed before, once per process. Each report then passes through FilterPasswordText, which
 * leaves non-text events and normal boxes alone, drops reports from no-echo boxes or without an
 * interface, and gives masked boxes a copy whose text is replaced by as many asterisks. Forward
 * hands the original or the copy to the earlier handler, or to Qt's own path when there was none.
 */
#include "ui/password_events.h"

#include <QLineEdit>

namespace launcher {

namespace {

enum class Hiding { Shown, Masked, Silent };

// The line edit is found from the event's object, or from its interface when the event carries
// none; anything that is not a line edit counts as shown.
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

// One asterisk per UTF-16 unit, so the length is told but not the content: "abc" gives "***".
QString Masked(const QString& text) { return QString(text.size(), QLatin1Char('*')); }

// Set once by InstallPasswordTextFilter; null when Qt had no handler before ours.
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

void FilteringHandler(QAccessibleEvent* event) {
  FilteredAccessibleEvent filtered = FilterPasswordText(event);
  if (filtered.drop) return;
  // The replacement lives in filtered until this call returns, which is long enough for the
  // forward.
  Forward(filtered.replacement ? filtered.replacement.get() : event);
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
    // TextUpdated is the only type that can reach this branch, given the check above.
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
  // The static initializer runs the install once, so a second call cannot chain the handler to
  // itself.
  static const bool installed = [] {
    previousHandler = QAccessible::installUpdateHandler(&FilteringHandler);
    return true;
  }();
  (void)installed;
}

}  // namespace launcher

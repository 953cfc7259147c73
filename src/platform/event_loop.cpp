#include "platform/event_loop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <chrono>

namespace launcher::platform {

std::int64_t SystemWaitClock::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SystemWaitClock::Sleep(std::uint32_t ms) { QThread::msleep(ms); }

void SystemWaitClock::ProcessPendingEvents() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

// The thread sleeps in the event dispatcher's poll: a socket notification, a posted event or
// input wakes it at once, and a precise timer wakes it at the deadline. Without an application
// object no event can come, so the thread just sleeps.
void SystemWaitClock::WaitForEvents(std::uint32_t ms) {
  if (QCoreApplication::instance() == nullptr) {
    QThread::msleep(ms);
    return;
  }
  QTimer deadline;
  deadline.setTimerType(Qt::PreciseTimer);
  deadline.setSingleShot(true);
  deadline.start(static_cast<int>(ms));
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace launcher::platform

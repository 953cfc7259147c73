#include "platform/event_loop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <chrono>

namespace launcher::platform {

namespace {

class RealClock final : public WaitClock {
 public:
  std::int64_t NowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void Sleep(std::uint32_t ms) override { QThread::msleep(ms); }
  void ProcessPendingEvents() override {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
  }
  // The thread sleeps in the event dispatcher's poll: a socket notification, a posted event or
  // input wakes it at once, and a precise timer wakes it at the deadline. Without an
  // application object no event can come, so the thread just sleeps.
  void WaitForEvents(std::uint32_t ms) override {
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
};

RealClock g_real_clock;
WaitClock* g_clock = &g_real_clock;

}  // namespace

WaitClock* SetWaitClock(WaitClock* clock) {
  WaitClock* previous = g_clock == &g_real_clock ? nullptr : g_clock;
  g_clock = clock ? clock : &g_real_clock;
  return previous;
}

std::int64_t NowMs() { return g_clock->NowMs(); }
void Sleep(std::uint32_t ms) { g_clock->Sleep(ms); }
void DoEvents() { g_clock->ProcessPendingEvents(); }
void WaitForEvents(std::uint32_t ms) { g_clock->WaitForEvents(ms); }

}  // namespace launcher::platform

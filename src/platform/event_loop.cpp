#include "platform/event_loop.h"

#include <QCoreApplication>
#include <QThread>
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

}  // namespace launcher::platform

/*
 * Runs PrepareWineLocale on a std::async thread and keeps its outcome for Finish. Start must come
 * first; Finish returns the stored outcome when nothing ran or the result was already taken.
 */
#include "platform/wine_locale_job.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <memory>

#include "platform/locale_system.h"
#include "platform/process_launch.h"
#include "platform/system_locale.h"

namespace launcher::platform {

WineLocaleJob::~WineLocaleJob() {
  if (future_.valid()) future_.wait();
}

void WineLocaleJob::Start() {
  if (started_) return;
  started_ = true;
  // Only a locale that would give the game another code page than the launcher's is made.
  std::string missing;
  // When the code page Wine would pick already equals the launcher's, no thread starts and Finish
  // returns an empty outcome.
  if (WineAnsiCodePage(missing) == GetACP()) {
    finished_ = true;
    return;
  }
  auto system = std::make_shared<SystemLocales>();
  future_ = std::async(std::launch::async, [system] { return PrepareWineLocale(*system); });
}

WineLocaleOutcome WineLocaleJob::Finish() {
  if (!started_ || finished_) return outcome_;
  while (future_.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    if (QCoreApplication::instance() != nullptr) {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
    }
  }
  outcome_ = future_.get();
  finished_ = true;
  return outcome_;
}

}  // namespace launcher::platform

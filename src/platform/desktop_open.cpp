/*
 * Opens a target with the desktop's handler. OpenWithDesktop decides through LooksLikeUrl whether
 * the target is a URL or a local path that must exist, and turns either into a QUrl. It hands that
 * QUrl to xdg-open from PATH through RunOpener, or else to Qt's desktop services. Failures are
 * described in the caller's DesktopOpenFailure.
 */
#include "platform/desktop_open.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <string>

#include "base/utf.h"
#include "platform/paths.h"

namespace launcher::platform {

namespace {
constexpr std::int32_t kOpened = 42;
constexpr std::int32_t kFileNotFound = 2;
constexpr std::int32_t kNoAssociation = 31;

// A scheme starts with a letter; later characters may also be digits, "+", "-" or ".".
bool IsSchemeChar(char16_t c, bool first) {
  const bool alpha = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  if (first) return alpha;
  return alpha || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
}
// Runs xdg-open and watches it for `watchMs`, the window's other events running meanwhile
// (input aside). Still running then: left running (a browser it waits for), success.
std::int32_t RunOpener(const QString& opener, const QUrl& url, DesktopOpenFailure& why,
                       int watchMs) {
  // On the heap because an opener still running after the watch outlives this call and is freed by
  // deleteLater.
  auto* process = new QProcess;
  process->setProgram(opener);
  process->setArguments({url.toString(QUrl::FullyEncoded)});
  // Standard output is discarded; standard error is kept for the failure detail.
  process->setStandardOutputFile(QProcess::nullDevice());
  process->start();
  if (!process->waitForStarted()) {
    delete process;
    why.problem = OpenProblem::NoOpener;
    return kNoAssociation;
  }
  QElapsedTimer watched;
  watched.start();
  // Waits in 50 ms slices, running non-input events for up to 10 ms between them. With watchMs 0
  // the loop is skipped, so a just-started opener counts as opened.
  while (process->state() != QProcess::NotRunning && watched.elapsed() < watchMs) {
    if (process->waitForFinished(50)) break;
    if (QCoreApplication::instance() != nullptr) {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    }
  }
  if (process->state() != QProcess::NotRunning) {
    // Deleted when it ends; until then the opener goes on undisturbed.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    return kOpened;
  }
  const bool failed =
      process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0;
  if (failed) {
    const QList<QByteArray> lines = process->readAllStandardError().trimmed().split('\n');
    why.problem = OpenProblem::OpenerFailed;
    // Gives the exit code after a normal exit and -1 after a crash, then appends the last line of
    // standard error, e.g. "xdg-open ended with status 3: no method available".
    why.detail = u"xdg-open ended with status " +
                 FromUtf8(std::to_string(process->exitStatus() == QProcess::NormalExit
                                             ? process->exitCode()
                                             : -1));
    if (!lines.isEmpty() && !lines.back().trimmed().isEmpty()) {
      why.detail += u": " + FromUtf8(lines.back().trimmed().toStdString());
    }
  }
  delete process;
  return failed ? kNoAssociation : kOpened;
}

}  // namespace

bool LooksLikeUrl(TextView target) {
  const auto colon = target.find(u':');
  if (colon == TextView::npos || colon < 2) return false;  // "C:" is a drive, not a scheme
  for (std::size_t i = 0; i < colon; ++i) {
    if (!IsSchemeChar(target[i], i == 0)) return false;
  }
  const TextView rest = target.substr(colon + 1);
  if (rest.starts_with(u"//")) return true;
  const TextView scheme = target.substr(0, colon);
  // Without "//", only mailto makes a URL, in any case: "MailTo:a@b" is a URL, while "news:x" is
  // treated as a path.
  return scheme.size() == 6 && QString::fromUtf16(scheme.data(), 6).toLower() == u"mailto";
}

std::int32_t OpenWithDesktop(TextView target, DesktopOpenFailure* failure, int watchMs) {
  if (target.empty()) return kFileNotFound;
  QUrl url;
  if (LooksLikeUrl(target)) {
    url = QUrl(QString::fromUtf16(target.data(), static_cast<qsizetype>(target.size())),
               QUrl::StrictMode);
    // StrictMode refuses a malformed URL instead of repairing it.
    if (!url.isValid()) return kNoAssociation;
  } else {
    const QFileInfo file(QDir::current(), QString::fromStdString(NativePath(target)));
    if (!file.exists()) return kFileNotFound;
    url = QUrl::fromLocalFile(file.absoluteFilePath());
  }
  DesktopOpenFailure ignored;
  DesktopOpenFailure& why = failure != nullptr ? *failure : ignored;
  // Cleared here, so a success leaves the problem at None.
  why = {};
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  // When xdg-open exists, its result is final and Qt's services are not tried.
  if (!opener.isEmpty()) return RunOpener(opener, url, why, watchMs);
  // The desktop services need a running GUI application; without one nothing can open it.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr ||
      !QDesktopServices::openUrl(url)) {
    why.problem = OpenProblem::NoOpener;
    return kNoAssociation;
  }
  return kOpened;
}

}  // namespace launcher::platform

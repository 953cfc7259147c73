#include "platform/desktop_open.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

#include "platform/paths.h"

namespace launcher::platform {

namespace {
constexpr std::int32_t kOpened = 42;
constexpr std::int32_t kFileNotFound = 2;
constexpr std::int32_t kNoAssociation = 31;

bool IsSchemeChar(char16_t c, bool first) {
  const bool alpha = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  if (first) return alpha;
  return alpha || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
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
  return scheme.size() == 6 && QString::fromUtf16(scheme.data(), 6).toLower() == u"mailto";
}

std::int32_t OpenWithDesktop(TextView target) {
  if (target.empty()) return kFileNotFound;
  QUrl url;
  if (LooksLikeUrl(target)) {
    url = QUrl(QString::fromUtf16(target.data(), static_cast<qsizetype>(target.size())),
               QUrl::StrictMode);
    if (!url.isValid()) return kNoAssociation;
  } else {
    const QFileInfo file(QDir::current(), QString::fromStdString(NativePath(target)));
    if (!file.exists()) return kFileNotFound;
    url = QUrl::fromLocalFile(file.absoluteFilePath());
  }
  // The desktop services need a running GUI application; without one nothing can open it.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
    return kNoAssociation;
  }
  return QDesktopServices::openUrl(url) ? kOpened : kNoAssociation;
}

}  // namespace launcher::platform

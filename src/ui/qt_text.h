// The window's edge between launcher text (UTF-16) and Qt's QString.
#pragma once

#include <QString>

#include "base/types.h"

namespace launcher {

inline QString ToQString(TextView text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline Text FromQString(const QString& text) {
  return Text(reinterpret_cast<const char16_t*>(text.utf16()),
              static_cast<std::size_t>(text.size()));
}

}  // namespace launcher

#include "base/utf.h"

#include <unicode/ustring.h>

#include <stdexcept>

namespace launcher {

namespace {
constexpr UChar32 kReplacement = 0xFFFD;

std::int32_t IcuLength(std::size_t size) {
  if (size > 0x7FFFFFFF) throw std::length_error("text too long to convert");
  return static_cast<std::int32_t>(size);
}
}  // namespace

// ICU substitutes one U+FFFD per maximal ill-formed subpart and per unpaired surrogate.
std::string ToUtf8(TextView text) {
  if (text.empty()) return {};
  const std::int32_t length = IcuLength(text.size());
  // Sized for ASCII, the common case, in one pass; longer text is converted again at its size.
  std::string out(text.size(), '\0');
  for (;;) {
    std::int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<std::int32_t>(out.size()), &written, text.data(),
                       length, kReplacement, nullptr, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && static_cast<std::size_t>(written) > out.size()) {
      out.assign(static_cast<std::size_t>(written), '\0');
      continue;
    }
    if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
    out.resize(static_cast<std::size_t>(written));
    return out;
  }
}

Text FromUtf8(std::string_view bytes) {
  if (bytes.empty()) return {};
  const std::int32_t length = IcuLength(bytes.size());
  // Every UTF-8 byte gives at most one UTF-16 unit, so one pass into a buffer that large suffices.
  Text out(bytes.size(), u'\0');
  std::int32_t written = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), length, &written, bytes.data(), length, kReplacement, nullptr,
                       &status);
  if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

}  // namespace launcher

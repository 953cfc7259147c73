#include "platform/text_case.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace launcher::platform {

namespace {

// The code point at `i`, advancing `i` past it.
UChar32 NextCodePoint(TextView text, std::size_t& i) {
  UChar32 c = text[i++];
  if (U16_IS_LEAD(c) && i < text.size() && U16_IS_TRAIL(text[i])) {
    c = U16_GET_SUPPLEMENTARY(c, text[i]);
    ++i;
  }
  return c;
}

char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

}  // namespace

bool EqualsIgnoreCase(TextView a, TextView b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    // Names are nearly always ASCII; only other characters pay for the fold.
    if (a[i] < 0x80 && b[j] < 0x80) {
      if (AsciiLower(a[i]) != AsciiLower(b[j])) return false;
      ++i;
      ++j;
      continue;
    }
    const UChar32 x = NextCodePoint(a, i);
    const UChar32 y = NextCodePoint(b, j);
    if (x != y && u_foldCase(x, U_FOLD_CASE_DEFAULT) != u_foldCase(y, U_FOLD_CASE_DEFAULT)) {
      return false;
    }
  }
  return i == a.size() && j == b.size();
}

}  // namespace launcher::platform

// Fuzzes the update check's text rules: SplitUrl, CompareVersion and PickTag. Input layout:
// UTF-16LE units; the first unit's low byte is the length of the first text a, the rest is b.
//
// Checked on every input:
// - SplitUrl raises error 5 exactly when a holds no ":", otherwise (or error 6 for a huge port)
//   gives the lower-cased text before the first ":" as the scheme, a host without "/" or "?",
//   and a path that is empty or the end of the address starting at "/" or "?";
// - CompareVersion gives -1, 0 or 1, a text equals itself, and swapping the texts negates the
//   result (or raises the same way);
// - PickTag gives "^ERROR" or a piece of the text it was given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/error.h"
#include "support/kvlapi.h"
#include "update/update_query.h"
#include "update/url_parts.h"
#include "util/compare_version.h"

namespace {

using launcher::LauncherError;
using launcher::Text;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "update_fuzz: %s\n", what);
  std::abort();
}

void CheckSplitUrl(const Text& address) {
  const auto colon = address.find(u':');
  try {
    const launcher::UrlParts parts = launcher::SplitUrl(address);
    if (colon == Text::npos) Fail("SplitUrl accepted an address without ':'");
    if (parts.Scheme.size() != colon) Fail("scheme is not the text before the first ':'");
    for (std::size_t i = 0; i < colon; ++i) {
      char16_t c = address[i];
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      if (parts.Scheme[i] != c) Fail("scheme is not lower-cased prefix");
    }
    if (parts.Host.find_first_of(u"/?") != Text::npos) Fail("host holds '/' or '?'");
    if (!parts.Path.empty()) {
      if (parts.Path[0] != u'/' && parts.Path[0] != u'?') Fail("path starts elsewhere");
      if (address.size() < parts.Path.size() ||
          address.compare(address.size() - parts.Path.size(), parts.Path.size(), parts.Path) != 0) {
        Fail("path is not the end of the address");
      }
    }
  } catch (const LauncherError& e) {
    if (e.Number() == 5 && colon != Text::npos) Fail("error 5 for an address with ':'");
    if (e.Number() != 5 && e.Number() != 6) Fail("unexpected error number from SplitUrl");
  }
}

std::optional<std::int32_t> Compare(const Text& a, const Text& b) {
  try {
    const std::int32_t r = launcher::CompareVersion(a, b);
    if (r < -1 || r > 1) Fail("CompareVersion out of -1..1");
    return r;
  } catch (const LauncherError& e) {
    if (e.Number() != 6) Fail("CompareVersion raised something but overflow");
    return std::nullopt;
  }
}

void CheckPickTag(const Text& text, const Text& tag) {
  const Text content = launcher::PickTag(text, tag);
  if (content != u"^ERROR" && text.find(content) == Text::npos) Fail("PickTag invented text");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  launcher::Kvl();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  Text units(size / 2, u'\0');
  std::memcpy(units.data(), data, units.size() * 2);
  const std::size_t first = std::min<std::size_t>(units[0] & 0xFF, units.size() - 1);
  const Text a = units.substr(1, first);
  const Text b = units.substr(1 + first);

  CheckSplitUrl(a);
  CheckSplitUrl(b);

  const auto ab = Compare(a, b);
  const auto ba = Compare(b, a);
  if (ab.has_value() != ba.has_value()) Fail("CompareVersion raises in one order only");
  if (ab && *ab != -*ba) Fail("CompareVersion is not antisymmetric");
  const auto aa = Compare(a, a);
  if (aa && *aa != 0) Fail("a text differs from itself");

  CheckPickTag(b, a);
  return 0;
}

// The text rules of the update check: address splitting, version comparison, tag picking and
// the query address.
#include <gtest/gtest.h>

#include <optional>

#include "base/error.h"
#include "base/utf.h"
#include "platform/system_locale.h"
#include "testkit/errors.h"
#include "update/update_query.h"
#include "update/url_parts.h"
#include "util/compare_version.h"
#include "util/version_info.h"

namespace launcher {
namespace {

using testing::ErrorNumberOf;

TEST(SplitUrl, PartsOfAddresses) {
  struct Case {
    Text address, scheme, host;
    std::int32_t port;
    Text path;
  };
  const Case cases[] = {
      {u"http://10.0.0.5:8080/u.php?a=1", u"http", u"10.0.0.5", 8080, u"/u.php?a=1"},
      {u"HTTPS://10.0.0.5", u"https", u"10.0.0.5", 443, u""},
      {u"ftp://10.0.0.5/x", u"ftp", u"10.0.0.5", 0, u"/x"},
      // The host ends at "?" too: an address without a path keeps its query.
      {u"http://up.example?app=L&appver=1", u"http", u"up.example", 80, u"?app=L&appver=1"},
      {u"http://h/a:1/b", u"http", u"h", 80, u"/a:1/b"},  // a ":" in the path is no port
      {u"http://h:/x", u"http", u"h", 0, u"/x"},
      {u"http://h:abc/x", u"http", u"h", 0, u"/x"},
      {u"http://h:99999/x", u"http", u"h", 99999, u"/x"},
      {u"http://h: 8 0/x", u"http", u"h", 80, u"/x"},  // read like a version part
      {u"http://h:1E3/x", u"http", u"h", 1000, u"/x"},
      {u"http://a:b:81", u"http", u"a:b", 81, u""},    // the last ":" divides
      {u"http://[::1]:8080/x", u"http", u"[::1]", 8080, u"/x"},
      {u"http://[::1]/x", u"http", u"[::1]", 80, u"/x"},
      {u"http:x", u"http", u"", 80, u""},               // the host starts 3 past the ":"
      {u"mailto:a@b", u"mailto", u"b", 0, u""},
      {u"HtTp://user@h", u"http", u"user@h", 80, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.address));
    const UrlParts parts = SplitUrl(c.address);
    EXPECT_EQ(parts.Scheme, c.scheme);
    EXPECT_EQ(parts.Host, c.host);
    EXPECT_EQ(parts.Port, c.port);
    EXPECT_EQ(parts.Path, c.path);
  }
}

TEST(SplitUrl, AddressWithoutColonOrWithHugePortRaises) {
  EXPECT_EQ(ErrorNumberOf([] { SplitUrl(u""); }), 5);
  EXPECT_EQ(ErrorNumberOf([] { SplitUrl(u"up.example/u.php"); }), 5);
  EXPECT_EQ(ErrorNumberOf([] { SplitUrl(u"http://h:99999999999/"); }), 6);
}

TEST(CompareVersion, Table) {
  struct Case {
    Text a, b;
    std::int32_t result;
  };
  const Case cases[] = {
      {u"1.2.10", u"1.2.9", 1},   {u"1.2.9", u"1.2.10", -1}, {u"1.2", u"1.2.0", -1},
      {u"1.2.0", u"1.2", 1},      {u"1.02", u"1.2", 0},      {u"Game:2.0", u"1.9", 1},
      {u"", u"1", -1},            {u"1", u"", 1},            {u"", u"", 0},
      {u"1.x", u"1.0", 0},        {u"1. 5", u"1.5", 0},      {u"1.&H10", u"1.16", 0},
      {u"1.&O17", u"1.15", 0},    {u"1.1E1", u"1.10", 0},    {u"1.1D1", u"1.10", 0},
      {u"25E-1", u"2", 0},        {u"35E-1", u"4", 0},       {u"-1", u"0", -1},
      {u"a:b:3", u"0", 0},        {u"x:1.0", u"2", -1},      {u"1.", u"1", 1},
      {u"^ERROR", u"0.9", -1},    {u"1.0.0.1", u"1.0.0.1", 0}, {u"2147483647", u"-2147483648", 1},
      {u"1.2\r\n", u"1.2", 0},    // a line end after the number ends it
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareVersion(c.a, c.b), c.result) << ToUtf8(c.a) << " vs " << ToUtf8(c.b);
  }
}

TEST(CompareVersion, PartBeyondInt32RaisesOverflowOnlyWhenCompared) {
  EXPECT_EQ(ErrorNumberOf([] { CompareVersion(u"2147483648", u"1"); }), 6);
  EXPECT_EQ(ErrorNumberOf([] { CompareVersion(u"1.0", u"1.99999999999"); }), 6);
  EXPECT_EQ(ErrorNumberOf([] { CompareVersion(u"1e10", u"1"); }), 6);
  // An earlier part decides before the huge one is read; a missing part is never read.
  EXPECT_EQ(CompareVersion(u"1.99999999999", u"2"), -1);
  EXPECT_EQ(CompareVersion(u"1", u"1.99999999999"), -1);
}

TEST(PickTag, Table) {
  struct Case {
    Text text, name, content;
  };
  const Case cases[] = {
      {u"<update><newver>1.0.5</newver></update>", u"update", u"<newver>1.0.5</newver>"},
      {u"x<newver> 1.0 </newver>y", u"newver", u" 1.0 "},
      {u"<update></update>", u"newver", u"^ERROR"},
      {u"", u"update", u"^ERROR"},
      {u"<newver>1.0", u"newver", u"^ERROR"},                // never closed
      {u"<NEWVER>1</NEWVER>", u"newver", u"^ERROR"},         // names are exact
      {u"<n>1</n><n>2</n>", u"n", u"1"},                     // the first of repeated ones
      {u"<a><a>x</a></a>", u"a", u"<a>x</a>"},               // nesting is balanced
      {u"<n v='1'>x</n>", u"n", u"x"},
      {u"<n/>", u"n", u""},
      {u"<newverx>1</newverx><newver>2</newver>", u"newver", u"2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PickTag(c.text, c.name), c.content) << ToUtf8(c.text);
  }
}

TEST(BuildUpdateAddress, ValuesArePercentEncodedFromAnsiBytes) {
  const Text system = u"&os=" + GetWindowsKind() + u"&osver=" + GetWindowsVersion();
  EXPECT_EQ(BuildUpdateAddress(u"Launcher", u"1.0.5", u"http://h/u.php"),
            u"http://h/u.php?app=Launcher&appver=1.0.5" + system);
  // Line ends, "&", "#", blanks and "%" can no longer change the request's shape.
  EXPECT_EQ(BuildUpdateAddress(u"A B", u"1.0&x=#\r\n%", u"http://h"),
            u"http://h?app=A%20B&appver=1.0%26x%3D%23%0D%0A%25" + system);
  platform::SetSystemLangIdForTesting(0x0804);  // ANSI code page 936
  EXPECT_EQ(BuildUpdateAddress(u"L", u"\u7248", u"http://h"),
            u"http://h?app=L&appver=%B0%E6" + system);
  platform::SetSystemLangIdForTesting(std::nullopt);
}

}  // namespace
}  // namespace launcher

/*
 * Checks the library's inet_ntop against expected text for IPv4 (family 2) and IPv6 (family 23)
 * addresses, and checks the calls it must refuse. Ntop pads each address to 16 bytes and passes a
 * buffer filled with '#' that is eight bytes longer than the stated size. It turns a refusal into
 * nullopt, so each table row lists only family, bytes, size and the expected text. The '#' guard
 * bytes show that nothing past the size is written and that a refused call writes nothing at all.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/kvlapi.h"

namespace launcher {
namespace {

std::optional<std::string> Ntop(std::int32_t family, std::vector<int> address, std::int32_t size) {
  std::vector<unsigned char> a(address.begin(), address.end());
  a.resize(16);
  // A zero or negative size gives no room, so the whole buffer is guard bytes and any write at all
  // would show.
  const std::size_t room = size > 0 ? static_cast<std::size_t>(size) : 0;
  std::vector<char> buffer(room + 8, '#');
  // The size goes through unchanged, negative values included, so the library itself has to refuse
  // them.
  const char* r = Kvl().inet_ntop(family, a.data(), buffer.data(), size);
  // Nothing beyond the given size is ever touched; a refusal touches nothing at all.
  for (std::size_t i = room; i < buffer.size(); ++i)
    EXPECT_EQ(buffer[i], '#');
  if (r == nullptr) {
    for (char c : buffer) EXPECT_EQ(c, '#');
    return std::nullopt;
  }
  // On success the returned pointer is the caller's own buffer, not a static one.
  EXPECT_EQ(r, buffer.data());
  return std::string(r);
}

// Splits each 16-bit group into its high byte and then its low byte (network order); for example,
// 0x2001 gives 0x20, 0x01.
std::vector<int> V6(std::vector<unsigned> groups) {
  std::vector<int> b;
  for (unsigned g : groups) {
    b.push_back(static_cast<int>(g >> 8));
    b.push_back(static_cast<int>(g & 0xFF));
  }
  return b;
}

TEST(KvlInetNtop, FormatsNumericText) {
  struct Case {
    const char* what;
    std::int32_t family;
    std::vector<int> address;
    std::int32_t size;
    std::optional<std::string> expected;
  } cases[] = {
      {"ipv4", 2, {192, 168, 1, 10}, 16, "192.168.1.10"},
      {"ipv4 zero", 2, {0, 0, 0, 0}, 16, "0.0.0.0"},
      {"ipv4 longest fits 16", 2, {255, 255, 255, 255}, 16, "255.255.255.255"},
      {"ipv4 one short", 2, {255, 255, 255, 255}, 15, std::nullopt},
      {"ipv4 no room for the terminator", 2, {1, 2, 3, 4}, 7, std::nullopt},
      {"ipv4 exact room", 2, {1, 2, 3, 4}, 8, "1.2.3.4"},
      {"unspecified", 23, V6({0, 0, 0, 0, 0, 0, 0, 0}), 46, "::"},
      {"loopback", 23, V6({0, 0, 0, 0, 0, 0, 0, 1}), 46, "::1"},
      {"trailing run", 23, V6({1, 0, 0, 0, 0, 0, 0, 0}), 46, "1::"},
      {"documentation", 23, V6({0x2001, 0xdb8, 0, 0, 0, 0, 0, 1}), 46, "2001:db8::1"},
      {"longest run wins", 23, V6({0x2001, 0xdb8, 0, 0, 1, 0, 0, 0}), 46, "2001:db8:0:0:1::"},
      {"first of equal runs", 23, V6({0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}), 46, "2001:db8::1:0:0:1"},
      {"single zero not compressed", 23, V6({0x2001, 0xdb8, 0, 1, 1, 1, 1, 1}), 46,
       "2001:db8:0:1:1:1:1:1"},
      {"lower case, no leading zeros", 23, V6({0xABCD, 0x00EF, 0x0A0B, 0x000C, 1, 2, 3, 4}), 46,
       "abcd:ef:a0b:c:1:2:3:4"},
      {"link-local", 23, V6({0xfe80, 0, 0, 0, 0x1, 0x2, 0x3, 0x4}), 46, "fe80::1:2:3:4"},
      {"v4-mapped", 23, V6({0, 0, 0, 0, 0, 0xffff, 0xc000, 0x0201}), 46, "::ffff:192.0.2.1"},
      {"v4-compatible stays hex", 23, V6({0, 0, 0, 0, 0, 0, 0xc000, 0x0201}), 46, "::c000:201"},
      {"longest v6 fits 40", 23, V6({0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff}),
       40, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
      {"longest v6 in 39", 23, V6({0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff}),
       39, std::nullopt},
      {"linux family number", 10, V6({0, 0, 0, 0, 0, 0, 0, 1}), 46, std::nullopt},
      {"family 0", 0, {1, 2, 3, 4}, 16, std::nullopt},
      {"size 0", 2, {1, 2, 3, 4}, 0, std::nullopt},
      {"negative size", 2, {1, 2, 3, 4}, -16, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Ntop(c.family, c.address, c.size), c.expected);
  }
}

// A null address or a null destination is refused with nullptr, even when the size is ample.
TEST(KvlInetNtop, RefusesNullPointers) {
  const unsigned char a[16] = {1, 2, 3, 4};
  char buffer[46];
  EXPECT_EQ(Kvl().inet_ntop(2, nullptr, buffer, 46), nullptr);
  EXPECT_EQ(Kvl().inet_ntop(2, a, nullptr, 46), nullptr);
}

}  // namespace
}  // namespace launcher

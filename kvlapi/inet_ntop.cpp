// Numeric address text, formatted here by hand: this export is itself named inet_ntop, and the
// library binds its own names to itself, so it can never reach the C library's function of that
// name (nor is <arpa/inet.h> included, whose declaration would clash).
#define KVLAPI_DECLARE_INET_NTOP
#include "kvlapi.h"

#include <cstddef>

namespace {

// Longest texts: "255.255.255.255" and "ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255".
constexpr std::size_t kMaxText = 46;

struct Writer {
  char text[kMaxText + 1];
  std::size_t length = 0;
  void Put(char c) { text[length++] = c; }
  void Decimal(unsigned v) {
    if (v >= 100) Put(static_cast<char>('0' + v / 100));
    if (v >= 10) Put(static_cast<char>('0' + v / 10 % 10));
    Put(static_cast<char>('0' + v % 10));
  }
  void Hex(unsigned v) {  // lower case, no leading zeros
    static const char kDigits[] = "0123456789abcdef";
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (v >> shift) & 0xF;
      if (digit != 0 || started || shift == 0) {
        Put(kDigits[digit]);
        started = true;
      }
    }
  }
  void Ipv4(const unsigned char* a) {
    for (int i = 0; i < 4; ++i) {
      if (i > 0) Put('.');
      Decimal(a[i]);
    }
  }
};

// RFC 5952: the longest run of two or more zero groups (the first of equal runs) becomes "::",
// hex digits are lower case without leading zeros, and an IPv4-mapped address ends in dotted form.
void FormatIpv6(const unsigned char* a, Writer& w) {
  unsigned groups[8];
  for (int i = 0; i < 8; ++i) groups[i] = (static_cast<unsigned>(a[2 * i]) << 8) | a[2 * i + 1];
  const bool mapped = groups[0] == 0 && groups[1] == 0 && groups[2] == 0 && groups[3] == 0 &&
                      groups[4] == 0 && groups[5] == 0xFFFF;
  const int hex_groups = mapped ? 6 : 8;
  int best = -1, best_len = 0;
  for (int i = 0; i < hex_groups;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < hex_groups && groups[j] == 0) ++j;
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j;
  }
  if (best_len < 2) best = -1;
  for (int i = 0; i < hex_groups;) {
    if (i == best) {
      w.Put(':');
      w.Put(':');
      i += best_len;
      continue;
    }
    if (i > 0 && i != best + best_len) w.Put(':');
    w.Hex(groups[i]);
    ++i;
  }
  if (mapped) {
    if (best + best_len != 6) w.Put(':');
    w.Ipv4(a + 12);
  }
}

}  // namespace

extern "C" const char* inet_ntop(int32_t family, const void* address, char* buffer, int32_t size) {
  if (address == nullptr || buffer == nullptr || size <= 0) return nullptr;
  const auto* bytes = static_cast<const unsigned char*>(address);
  Writer w;
  if (family == KVL_AF_INET) {
    w.Ipv4(bytes);
  } else if (family == KVL_AF_INET6) {
    FormatIpv6(bytes, w);
  } else {
    return nullptr;
  }
  // The whole text and its terminator, or nothing: a cut address would read as another address.
  if (w.length + 1 > static_cast<std::size_t>(size)) return nullptr;
  for (std::size_t i = 0; i < w.length; ++i) buffer[i] = w.text[i];
  buffer[w.length] = '\0';
  return buffer;
}

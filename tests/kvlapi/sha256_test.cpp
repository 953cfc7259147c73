/*
 * Checks the library's SHA256 against known digests, both through the raw call, which returns 1
 * and writes 32 bytes, and through the KvlSha256 wrapper. It also checks that bad arguments return
 * 0 and leave the output untouched.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/kvlapi.h"
#include "testkit/scratch_dir.h"

namespace launcher {
namespace {

// Renders the 32 digest bytes as 64 lower-case hex digits, high nibble first; for example, 0xBA
// gives "ba".
std::string Hex(const std::uint8_t* d) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 32; ++i) {
    s += kDigits[d[i] >> 4];
    s += kDigits[d[i] & 15];
  }
  return s;
}

TEST(KvlSha256, KnownVectors) {
  struct Case {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const Case& c : cases) {
    std::uint8_t digest[32] = {};
    // The raw call and the wrapper must agree on every vector, the empty message included.
    EXPECT_EQ(Kvl().SHA256(c.input.data(), static_cast<std::int32_t>(c.input.size()), digest), 1);
    EXPECT_EQ(Hex(digest), c.digest) << c.input;
    const Bytes bytes(c.input.begin(), c.input.end());
    EXPECT_EQ(Hex(KvlSha256(bytes).data()), c.digest) << c.input;
  }
  // A million "a": the digest covers every byte, not a fixed-size prefix.
  EXPECT_EQ(Hex(KvlSha256(Bytes(1000000, 'a')).data()),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(KvlSha256, RejectsBadArgumentsWithoutWriting) {
  std::uint8_t digest[32];
  // Filled with 0xAB first so that any write by a refused call shows.
  std::fill(std::begin(digest), std::end(digest), 0xAB);
  EXPECT_EQ(Kvl().SHA256("abc", -1, digest), 0);
  EXPECT_EQ(Kvl().SHA256(nullptr, 3, digest), 0);
  EXPECT_EQ(Kvl().SHA256("abc", 3, nullptr), 0);
  for (std::uint8_t b : digest) EXPECT_EQ(b, 0xAB);
  // No data at all is the empty message.
  ASSERT_EQ(Kvl().SHA256(nullptr, 0, digest), 1);
  EXPECT_EQ(Hex(digest), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
}  // namespace launcher

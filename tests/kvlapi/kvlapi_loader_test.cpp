#include <gtest/gtest.h>

#include "base/utf.h"
#include "platform/shared_library.h"
#include "support/kvlapi.h"

namespace launcher {
namespace {

TEST(KvlLoader, LoadsOnceAndReportsTheVersion) {
  const KvlApi& first = Kvl();
  EXPECT_EQ(&first, &Kvl());
  EXPECT_GE(KvlApiVersion(), 470);
  EXPECT_EQ(first.Version(), KvlApiVersion());
}

// The library exports names that libc and libcrypto export too; the loader must hand out the
// library's own. libc's inet_ntop knows no family 23, libcrypto's SHA256 returns a pointer.
TEST(KvlLoader, BindsTheLibrarysOwnInetNtopAndSha256) {
  const unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  char buffer[46];
  ASSERT_EQ(Kvl().inet_ntop(KVL_AF_INET6, loopback, buffer, sizeof buffer), buffer);
  EXPECT_STREQ(buffer, "::1");
  std::uint8_t digest[32];
  EXPECT_EQ(Kvl().SHA256("abc", 3, digest), 1);
}

TEST(SharedLibrary, ReportsLoaderFailures) {
  SharedLibrary library;
  EXPECT_FALSE(library.Open(u"/nonexistent/folder/libnothing.so"));
  EXPECT_FALSE(library.IsOpen());
  EXPECT_FALSE(library.LastError().empty());

  ASSERT_TRUE(library.Open(FromUtf8(LAUNCHER_BIN_DIR "/libkvlapi.so")))
      << ToUtf8(library.LastError());
  EXPECT_NE(library.Symbol("_"), nullptr);
  EXPECT_EQ(library.Symbol("NoSuchOperation"), nullptr);
  EXPECT_NE(ToUtf8(library.LastError()).find("NoSuchOperation"), std::string::npos);
  library.Close();
  EXPECT_FALSE(library.IsOpen());
  EXPECT_EQ(library.Symbol("_"), nullptr);
}

}  // namespace
}  // namespace launcher

// The support library loads libcrypto on the first digest, not with itself. Built twice: beside
// the real library, where libcrypto appears only with the first digest; and beside a stand-in
// that looks for a digest library the system does not have, where the digest, and so the login
// and registration requests, fail with error 48 instead of a crash.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "account/account_requests.h"
#include "base/error.h"
#include "support/kvlapi.h"
#include "testkit/mapped_libraries.h"

namespace launcher {
namespace {

using testing::Mapped;

#ifndef DIGEST_LIBRARY_MISSING

TEST(DigestLibrary, IsLoadedByTheFirstDigestOnly) {
  EXPECT_EQ(KvlApiVersion(), 470);
  EXPECT_FALSE(Mapped("libcrypto")) << "the support library brought libcrypto with it";
  const auto digest = KvlSha256(Bytes{'a', 'b', 'c'});
  EXPECT_EQ(digest[0], 0xBA);
  EXPECT_EQ(digest[31], 0xAD);
  EXPECT_TRUE(Mapped("libcrypto"));
}

#else

void ExpectError48(const std::function<void()>& call) {
  try {
    call();
    ADD_FAILURE() << "a digest without a digest library";
  } catch (const LauncherError& e) {
    EXPECT_EQ(e.Number(), 48);
    EXPECT_EQ(e.Description(), u"Error in loading DLL");
    EXPECT_EQ(e.Source(), u"mAPI.SHA256");
  }
}

TEST(DigestLibraryMissing, DigestsAndAccountRequestsRaiseError48EveryTime) {
  EXPECT_EQ(KvlApiVersion(), 470) << "the rest of the library loads as usual";
  std::uint8_t digest[32] = {};
  EXPECT_EQ(Kvl().SHA256("abc", 3, digest), 0);
  for (int attempt = 0; attempt < 2; ++attempt) {
    ExpectError48([] { KvlSha256(Bytes{'a', 'b', 'c'}); });
    ExpectError48([] { BuildLoginRequest(u"1.2.3", u"player", u"secret"); });
    ExpectError48(
        [] { BuildRegistrationRequest(u"1.2.3", u"player", u"secret", u"nick", 1, u"a@b.c"); });
  }
  EXPECT_FALSE(Mapped("libcrypto"));
}

#endif

}  // namespace
}  // namespace launcher

// Redirects out of https, against a real TLS server on loopback whose certificate the HTTP module
// trusts (tests/update/tls_session.sh sets that up for this program alone): a redirect down to
// plain http is refused and logged, while the same server's redirect that stays on https is
// followed, so the refusal is the redirect's doing and not the certificate's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/utf.h"
#include "loopback_http_server.h"
#include "testkit/log_reader.h"
#include "testkit/scratch_dir.h"
#include "update/http_client.h"
#include "util/activity_log.h"

namespace launcher {
namespace {

TEST(HttpsRedirect, DownToPlainHttpIsRefusedAndLogged) {
  const char* cert = std::getenv("TLS_TEST_CERT");
  const char* key = std::getenv("TLS_TEST_KEY");
  ASSERT_TRUE(cert != nullptr && key != nullptr) << "run through tests/update/tls_session.sh";
  testing::LoopbackHttpServer plain;
  testing::LoopbackHttpServer secure(cert, key);
  ASSERT_TRUE(plain.Running() && secure.Running()) << "the test servers (python3) did not start";
  plain.Serve("doc.xml", "<update>plain</update>");
  secure.Serve("doc.xml", "<update>secure</update>");
  testing::ScratchDir folder(true);
  std::filesystem::create_directory(folder.Path() / "Launcher");
  const HttpLimits limits{3000, 5000, 1 << 20};

  struct Case {
    Text address;
    std::int32_t status;
    std::string body;    // of an answer
    std::string logged;  // in the log line of a refusal
  } cases[] = {
      {secure.Url("/file/doc.xml"), 200, "<update>secure</update>", ""},
      {secure.Url("/redirect/file/doc.xml"), 200, "<update>secure</update>", ""},
      {secure.Url("/redirect-to?url=" + ToUtf8(plain.Url("/file/doc.xml"))), 599, "",
       "redirect from https down to plain http refused: " + ToUtf8(secure.Url("/redirect-to?url=")) +
           ToUtf8(plain.Url("/file/doc.xml")) + " -> " + ToUtf8(plain.Url("/file/doc.xml"))},
      // Up from http to https is fine, and so is the same host.
      {plain.Url("/redirect-to?url=" + ToUtf8(secure.Url("/file/doc.xml"))), 200,
       "<update>secure</update>", ""},
      // Down again after the way up is still down.
      {plain.Url("/redirect-to?url=" +
                 ToUtf8(secure.Url("/redirect-to?url=" + ToUtf8(plain.Url("/file/doc.xml"))))),
       599, "", "redirect from https down to plain http refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.address));
    OpenLog();
    Bytes body{1};
    EXPECT_EQ(HttpGet(c.address, body, {}, limits), c.status);
    EXPECT_EQ(std::string(body.begin(), body.end()), c.body);
    const std::string log = ToUtf8(testing::LogText(folder));
    if (c.logged.empty()) {
      EXPECT_EQ(log.find("HttpGet"), std::string::npos) << log;
    } else {
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
  }
}

}  // namespace
}  // namespace launcher

// HttpGet against a real HTTP server on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <QByteArray>
#include <QtGlobal>

#include "base/error.h"
#include "base/utf.h"
#include "loopback_http_server.h"
#include "testkit/log_reader.h"
#include "testkit/scratch_dir.h"
#include "util/activity_log.h"
#include "platform/system_locale.h"
#include "update/http_client.h"
#include "update/update_query.h"

namespace launcher {
namespace {

using testing::LoopbackHttpServer;

// A single server process serves every test of the suite. Each test clears the proxy variables
// before and after, so a proxy that one test sets, as ProxyComesFromTheEnvironment does, cannot
// reach the next test.
class HttpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new LoopbackHttpServer; }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(server_->Running()) << "the test server (python3) did not start";
    testing::ClearProxyEnvironment();
  }
  void TearDown() override {
    testing::ClearProxyEnvironment();
  }

  // Copies the bytes one for one into a std::string, so bodies can be compared as text.
  static std::string BodyText(const Bytes& body) { return std::string(body.begin(), body.end()); }

  static LoopbackHttpServer* server_;
  // The third limit caps the body in bytes (1 << 20 is 1048576). EndlessBodyEndsAtTheSizeLimit
  // shows that a body of exactly the cap passes and one byte more fails.
  HttpLimits limits_{2000, 3000, 1 << 20};
};

LoopbackHttpServer* HttpClientTest::server_ = nullptr;

TEST_F(HttpClientTest, StatusAndBodyWhateverTheStatus) {
  server_->Serve("doc.xml", "<update><newver>1.0.5</newver></update>");
  server_->Serve("missing.html", "<h1>not here</h1>");
  struct Case {
    std::string path;
    std::int32_t status;
    std::string body;
  };
  // Error statuses still deliver their body, and a redirect is followed to the document it points
  // at.
  const Case cases[] = {
      {"/file/doc.xml", 200, "<update><newver>1.0.5</newver></update>"},
      {"/status/404/missing.html", 404, "<h1>not here</h1>"},
      {"/status/500/missing.html", 500, "<h1>not here</h1>"},
      {"/redirect/file/doc.xml", 200, "<update><newver>1.0.5</newver></update>"},
      {"/bytes/0", 200, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Starting with three bytes shows that HttpGet replaces the body rather than adding to it; the
    // /bytes/0 case proves an empty answer leaves it empty.
    Bytes body{1, 2, 3};
    EXPECT_EQ(HttpGet(server_->Url(c.path), body, {}, limits_), c.status);
    EXPECT_EQ(BodyText(body), c.body);
  }
}

TEST_F(HttpClientTest, BodyIsReadInBlocksOf2048) {
  const HttpResponse response = HttpFetch(server_->Url("/bytes/5000"), {}, {}, limits_);
  EXPECT_EQ(response.status, 200);
  // 5000 bytes read in 2048-byte blocks: 2048 + 2048 = 4096, which leaves 904 for the last read.
  EXPECT_EQ(response.readSizes, (std::vector<std::int32_t>{2048, 2048, 904}));
  ASSERT_EQ(response.body.size(), 5000u);
  for (std::size_t i = 0; i < response.body.size(); ++i) {
    // The server's /bytes/N sends byte i as i % 256, so a lost or repeated block shows up here.
    ASSERT_EQ(response.body[i], i % 256) << "at " << i;
  }
}

TEST_F(HttpClientTest, RequestIsHttp10WithUserAgentAndNoCache) {
  Bytes body;
  ASSERT_EQ(HttpGet(server_->Url("/echo?a=1"), body, {}, limits_), 200);
  const std::string echo = BodyText(body);
  // The echo body starts with the request line as it was received, then gives one header per line.
  EXPECT_EQ(echo.substr(0, echo.find('\n')), "GET /echo?a=1 HTTP/1.0");
  EXPECT_NE(echo.find("\nUser-Agent: " + ToUtf8(HttpUserAgent()) + "\n"), std::string::npos)
      << echo;
  EXPECT_NE(echo.find("\nPragma: no-cache\n"), std::string::npos) << echo;
  EXPECT_NE(echo.find("\nCache-Control: no-cache\n"), std::string::npos) << echo;
}

TEST_F(HttpClientTest, UserAgentNamesTitleAndRevision) {
  const std::string agent = ToUtf8(HttpUserAgent());
  // rfind at position 0 tests for a prefix; the second check requires something after the slash.
  EXPECT_EQ(agent.rfind("ZE/1.12 (WinINet; Windows; zh-CN) Launcher/", 0), 0u) << agent;
  EXPECT_GT(agent.size(), std::string("ZE/1.12 (WinINet; Windows; zh-CN) Launcher/").size());
}

TEST_F(HttpClientTest, EveryFailureToGetAStatusIs599) {
  const Text cases[] = {
      u"ftp://127.0.0.1:" + FromUtf8(std::to_string(server_->Port())) + u"/file/doc.xml",
      u"gopher://127.0.0.1/",
      u"http://127.0.0.1:1/",          // nothing listens
      u"http://127.0.0.1:99999/",      // no such port
      u"http://127.0.0.1:-5/",
      u"http:x",                       // no host
      u"http://bad host/",
      u"https://127.0.0.1:" + FromUtf8(std::to_string(server_->Port())) + u"/bytes/10",  // no TLS
      server_->Url("/redirect-to?url=ftp://127.0.0.1/x"),   // redirects stay on http and https
      server_->Url("/redirect-to?url=file:///etc/passwd"),
  };
  for (const auto& address : cases) {
    Bytes body{1};
    // A bad scheme, an unreachable or invalid port, an unparsable host, https to a plain server,
    // and redirects to other schemes all end with 599 and an emptied body.
    EXPECT_EQ(HttpGet(address, body, {}, limits_), 599) << ToUtf8(address);
    EXPECT_TRUE(body.empty()) << ToUtf8(address);
  }
}

// Redirects are taken one at a time and each is checked first: never from https down to http,
// never to another host over plain http; a refusal ends the exchange and the log says why.
TEST_F(HttpClientTest, RedirectsThatWouldDowngradeAreRefusedAndLogged) {
  server_->Serve("doc.xml", "<update/>");
  testing::ScratchDir folder(true);
  std::filesystem::create_directory(folder.Path() / "Launcher");
  OpenLog();
  const std::string port = std::to_string(server_->Port());
  std::string tenHops = "/file/doc.xml";
  // Ten nested /redirect prefixes make ten hops; the next case adds an eleventh hop, which is one
  // too many.
  for (int i = 0; i < 10; ++i) tenHops = "/redirect" + tenHops;
  struct Case {
    Text address;
    std::int32_t status;
    std::string logged;  // in the log line of a failure; empty: no failure
  } cases[] = {
      {server_->Url("/redirect/file/doc.xml"), 200, ""},
      {server_->Url(tenHops), 200, ""},
      {server_->Url("/redirect" + tenHops), 599, "too many redirects"},
      {server_->Url("/redirect-to?url=http://localhost:" + port + "/file/doc.xml"), 599,
       "redirect to another host over plain http refused: http://127.0.0.1:" + port +
           "/redirect-to?url=http://localhost:" + port + "/file/doc.xml -> http://localhost:" +
           port + "/file/doc.xml"},
      // To another host over https is allowed: it gets as far as the handshake, which the plain
      // server cannot give.
      {server_->Url("/redirect-to?url=https://localhost:" + port + "/file/doc.xml"), 599, "SSL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.address));
    // The log is opened for each case after the Launcher folder exists, because it is written
    // there only when that folder is present.
    OpenLog();
    Bytes body{1};
    EXPECT_EQ(HttpGet(c.address, body, {}, limits_), c.status);
    const std::string log = ToUtf8(testing::LogText(folder));
    if (c.logged.empty()) {
      EXPECT_EQ(BodyText(body), "<update/>");
      EXPECT_EQ(log.find("HttpGet"), std::string::npos) << log;
    } else {
      EXPECT_TRUE(body.empty());
      EXPECT_NE(log.find("HttpGet: no answer from " + ToUtf8(c.address) + ": "), std::string::npos)
          << log;
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
      // The https redirect passed the redirect checks, so the failure must come from the
      // handshake, and no refusal may be logged.
      if (c.logged == "SSL") {
        EXPECT_EQ(log.find("refused"), std::string::npos) << log;
      }
    }
  }
}

TEST_F(HttpClientTest, AddressWithoutColonRaises) {
  Bytes body;
  try {
    HttpGet(u"127.0.0.1/file/doc.xml", body, {}, limits_);
    ADD_FAILURE() << "no error";
  } catch (const LauncherError& e) {
    // An address with no colon at all throws a LauncherError numbered 5 rather than returning 599.
    EXPECT_EQ(e.Number(), 5);
  }
}

TEST_F(HttpClientTest, SilentServerEndsAtTheTimeLimit) {
  // With these limits, the client must give up on a server that never answers well within three
  // seconds.
  limits_ = HttpLimits{1000, 400, 1 << 20};
  const auto begin = std::chrono::steady_clock::now();
  Bytes body;
  EXPECT_EQ(HttpGet(server_->Url("/silent"), body, {}, limits_), 599);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(3));
}

TEST_F(HttpClientTest, EndlessBodyEndsAtTheSizeLimit) {
  // /endless never stops sending; the 200000-byte cap ends it with 599 and no partial body.
  limits_ = HttpLimits{1000, 20000, 200000};
  const auto begin = std::chrono::steady_clock::now();
  Bytes body;
  EXPECT_EQ(HttpGet(server_->Url("/endless"), body, {}, limits_), 599);
  EXPECT_TRUE(body.empty());
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
  // A body of exactly the limit is still whole.
  limits_ = HttpLimits{1000, 20000, 5000};
  // Exactly 5000 bytes under a 5000-byte cap succeeds and 5001 fails, so the cap is inclusive.
  EXPECT_EQ(HttpGet(server_->Url("/bytes/5000"), body, {}, limits_), 200);
  EXPECT_EQ(body.size(), 5000u);
  EXPECT_EQ(HttpGet(server_->Url("/bytes/5001"), body, {}, limits_), 599);
}

TEST_F(HttpClientTest, ProxyComesFromTheEnvironment) {
  // The proxy is the test server itself; TearDown clears the variable again.
  qputenv("http_proxy", QByteArray::fromStdString(ToUtf8(server_->Url(""))));
  Bytes body;
  // The .invalid host never resolves, so a 200 can only come through the proxy, which sees the
  // full address on the request line.
  ASSERT_EQ(HttpGet(u"http://update.example.invalid/echo", body, {}, limits_), 200);
  const std::string echo = BodyText(body);
  EXPECT_EQ(echo.substr(0, echo.find('\n')), "GET http://update.example.invalid/echo HTTP/1.0");
}

TEST_F(HttpClientTest, QueryValuesReachTheServerUnchanged) {
  // The server decodes each value; its bytes must be those of the value in the ANSI code page.
  platform::SetSystemLangIdForTesting(0x0804);
  Bytes body;
  const Text address =
      BuildUpdateAddress(u"My Launcher", u"1.0 &x=#\r\n\u7248", server_->Url("/echo"));
  const std::int32_t status = HttpGet(address, body, {}, limits_);
  // The override is reset before the ASSERT below, so a failed status cannot leave it in place for
  // later tests.
  platform::SetSystemLangIdForTesting(std::nullopt);
  ASSERT_EQ(status, 200);
  const std::string echo = BodyText(body);
  // The echo reports each query value as the hex of its bytes. The spaces, &, =, #, CR and LF in
  // the inputs must appear there as data rather than end or split the query.
  EXPECT_NE(echo.find("\napp=" + std::string("4d79204c61756e63686572") + "\n"), std::string::npos)
      << echo;
  EXPECT_NE(echo.find("\nappver=312e302026783d230d0ab0e6\n"), std::string::npos) << echo;
  EXPECT_NE(echo.find("\nos="), std::string::npos) << echo;
  EXPECT_NE(echo.find("\nosver="), std::string::npos) << echo;
}

TEST_F(HttpClientTest, AddressWithoutPathAsksTheRootWithItsQuery) {
  // "http://host:port" + "?app=..." must ask "/?app=...", not take the query for part of the host.
  Bytes body;
  // A path made of just the query gives an address with no slash after the port.
  ASSERT_EQ(HttpGet(server_->Url("?app=L"), body, {}, limits_), 200);
  const std::string echo = BodyText(body);
  EXPECT_EQ(echo.substr(0, echo.find('\n')), "GET /?app=L HTTP/1.0");
}

}  // namespace
}  // namespace launcher

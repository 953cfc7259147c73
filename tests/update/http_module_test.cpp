// The HTTP transport is a module of its own, loaded on the first exchange: before it, libcurl is
// not in the process; without the module beside the program (and none installed), an exchange
// is a failure that names the module, and the update query's 599 follows; a module put in place
// later is loaded by the next exchange.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/http_transport.h"
#include "platform/paths.h"
#include "testkit/mapped_libraries.h"
#include "update/http_client.h"

namespace launcher {
namespace {

using testing::Mapped;

platform::HttpTransferResult ToClosedPort() {
  platform::HttpTransferRequest request;
  request.scheme = "http";
  request.host = "127.0.0.1";
  request.port = 9;  // discard: nothing listens there on a test machine
  request.target = "/";
  request.connectTimeoutMs = 2000;
  return platform::HttpTransfer(request, [](const std::uint8_t*, std::size_t) { return true; });
}

TEST(HttpModule, LoadsOnTheFirstExchangeAndAMissingOneIsAFailureThatNamesIt) {
  const auto folder = std::filesystem::path(NativePath(ExecutablePath())).parent_path();
  const auto module = folder / "liblauncher_http.so";
  std::filesystem::remove(module);
  EXPECT_FALSE(Mapped("libcurl")) << "libcurl is loaded before any exchange";

  for (int attempt = 0; attempt < 2; ++attempt) {
    const platform::HttpTransferResult missing = ToClosedPort();
    EXPECT_FALSE(missing.completed);
    EXPECT_NE(missing.error.find("liblauncher_http.so"), std::string::npos) << missing.error;
    Bytes body{1, 2, 3};
    EXPECT_EQ(HttpGet(u"http://127.0.0.1:9/", body), kHttpNoStatus);
    EXPECT_TRUE(body.empty());
  }
  EXPECT_FALSE(Mapped("libcurl"));

  std::filesystem::copy_file(HTTP_MODULE_FILE, module);
  const platform::HttpTransferResult loaded = ToClosedPort();
  std::filesystem::remove(module);
  EXPECT_FALSE(loaded.completed);
  EXPECT_EQ(loaded.error.find("liblauncher_http.so"), std::string::npos) << loaded.error;
  EXPECT_FALSE(loaded.error.empty());
  EXPECT_TRUE(Mapped("libcurl"));
}

}  // namespace
}  // namespace launcher

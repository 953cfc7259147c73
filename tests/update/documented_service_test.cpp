// The example update service of the host guide (docs/examples/update-service.py), run on
// loopback and asked by the launcher's own update query: the guide's example must work as shown.
#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/utf.h"
#include "loopback_http_server.h"
#include "update/update_query.h"

namespace launcher {
namespace {

// A loopback port that was free a moment ago.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

TEST(DocumentedUpdateService, AnswersTheLauncherWithTheNewVersionAndItsAddress) {
  testing::ClearProxyEnvironment();
  const int port = FreePort();
  QProcess service;
  service.setProcessChannelMode(QProcess::ForwardedChannels);
  service.start(QStringLiteral("python3"),
                {QStringLiteral(LAUNCHER_TEST_DATA "/../../../docs/examples/update-service.py"),
                 QString::number(port)});
  ASSERT_TRUE(service.waitForStarted(10000));
  const Text base = FromUtf8("http://127.0.0.1:" + std::to_string(port) + "/");
  UpdateInfo info;
  // The service needs a moment to listen; until then the query fails like a server gone.
  for (int attempt = 0; attempt < 100 && info.Failed != 0; ++attempt) {
    if (attempt > 0) QThread::msleep(100);
    info = QueryUpdate(u"Zelvix", u"1.0.0\r\n", base, [] {});
  }
  service.kill();
  service.waitForFinished(5000);
  EXPECT_EQ(info.Failed, 0);
  EXPECT_EQ(info.NewVersion, u"1.0.5");
  EXPECT_EQ(info.DownloadUrl, u"http://192.168.1.10/zelvix-1.0.5.zip");
}

}  // namespace
}  // namespace launcher

/*
 * Starts update_server.py with the document folder, plus the certificate and key for TLS, and
 * takes the port from the first line the script prints. Every startup failure leaves the port at
 * zero, which is what Running reports.
 */
#include "loopback_http_server.h"

#include <QProcess>
#include <QStringList>
#include <QtGlobal>

#include "base/utf.h"

namespace launcher::testing {

void ClearProxyEnvironment() {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                           "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    qunsetenv(name);
  }
}

// An empty certificate selects plain http.
LoopbackHttpServer::LoopbackHttpServer() : LoopbackHttpServer(std::string(), std::string()) {}

LoopbackHttpServer::LoopbackHttpServer(const std::string& certificate, const std::string& key)
    : process_(std::make_unique<QProcess>()), tls_(!certificate.empty()) {
  ClearProxyEnvironment();
  process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QStringList arguments = {QStringLiteral(LAUNCHER_TEST_DATA "/update_server.py"),
                           QString::fromStdString(folder_.Path().string())};
  if (tls_) arguments << QString::fromStdString(certificate) << QString::fromStdString(key);
  process_->start(QStringLiteral("python3"), arguments);
  // Each early return leaves port_ at 0, so Running is false and the fixtures' SetUp assertions
  // stop the tests.
  if (!process_->waitForStarted(10000)) return;
  // The first line is the port.
  while (!process_->canReadLine()) {
    if (!process_->waitForReadyRead(10000)) return;
  }
  // A line that is not a number gives 0, which also reads as not running.
  port_ = process_->readLine().trimmed().toInt();
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // The process is killed only if it still runs, then given up to five seconds to end.
  if (process_->state() != QProcess::NotRunning) {
    process_->kill();
    process_->waitForFinished(5000);
  }
}

Text LoopbackHttpServer::Url(const std::string& path) const {
  return FromUtf8(std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
                  path);
}

void LoopbackHttpServer::Serve(const std::string& name, const std::string& bytes) const {
  folder_.Write(name, bytes);
}

}  // namespace launcher::testing

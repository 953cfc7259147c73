#include "platform/keyring.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <memory>

namespace launcher::platform {

namespace {

QString ToQ(TextView text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

Text FromQ(const QString& text) {
  return Text(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

// Starts the job and runs the event loop until it has finished or the wait has passed. The job
// deletes itself once it finishes, also after the wait has given up on it (a keyring that asks
// its user to unlock it may still answer later; that answer is then dropped).
KeyringAnswer Run(QKeychain::Job* job, std::chrono::milliseconds wait, bool read) {
  if (QCoreApplication::instance() == nullptr) {
    delete job;
    return {KeyringStatus::Unavailable, {}, "no event loop to wait for the keyring in"};
  }
  job->setAutoDelete(true);
  KeyringAnswer answer;
  bool finished = false;
  QEventLoop loop;
  // The loop is the connection's context: once it is gone, a late answer reaches nothing here.
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
    finished = true;
    switch (done->error()) {
      case QKeychain::NoError:
        answer.status = KeyringStatus::Done;
        if (read) answer.secret = FromQ(static_cast<QKeychain::ReadPasswordJob*>(done)->textData());
        break;
      case QKeychain::EntryNotFound:
        answer.status = KeyringStatus::NotFound;
        break;
      default:
        answer.status = KeyringStatus::Unavailable;
        answer.why = done->errorString().toStdString();
        break;
    }
    loop.quit();
  });
  QTimer::singleShot(wait, &loop, &QEventLoop::quit);
  job->start();
  if (!finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (!finished) {
    answer.status = KeyringStatus::Unavailable;
    answer.why = "no answer within " + std::to_string(wait.count()) + " ms (a locked keyring?)";
  }
  return answer;
}

}  // namespace

SystemKeyring::SystemKeyring(TextView service, std::chrono::milliseconds wait)
    : service_(service), wait_(wait) {}

KeyringAnswer SystemKeyring::Read(TextView key) {
  auto* job = new QKeychain::ReadPasswordJob(ToQ(service_));
  job->setKey(ToQ(key));
  return Run(job, wait_, /*read=*/true);
}

KeyringAnswer SystemKeyring::Write(TextView key, TextView secret) {
  auto* job = new QKeychain::WritePasswordJob(ToQ(service_));
  job->setKey(ToQ(key));
  job->setTextData(ToQ(secret));
  return Run(job, wait_, /*read=*/false);
}

KeyringAnswer SystemKeyring::Remove(TextView key) {
  auto* job = new QKeychain::DeletePasswordJob(ToQ(service_));
  job->setKey(ToQ(key));
  return Run(job, wait_, /*read=*/false);
}

}  // namespace launcher::platform

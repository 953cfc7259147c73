#include "platform/process_launch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "platform/paths.h"
#include "util/utf.h"

namespace launcher::platform {

namespace {
constexpr std::int32_t kStarted = 42;
constexpr std::int32_t kFileNotFound = 2;
constexpr std::int32_t kAccessDenied = 5;
constexpr std::int32_t kNoAssociation = 31;

enum class ProgramKind { Native, Windows, Unknown };

ProgramKind KindOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return ProgramKind::Unknown;
  const QByteArray head = file.read(4);
  if (head.startsWith("\x7f" "ELF") || head.startsWith("#!")) return ProgramKind::Native;
  if (head.startsWith("MZ")) return ProgramKind::Windows;
  return ProgramKind::Unknown;
}
}  // namespace

std::vector<std::string> SplitParameters(TextView parameters) {
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start <= parameters.size()) {
    std::size_t end = parameters.find(u' ', start);
    if (end == TextView::npos) end = parameters.size();
    if (end > start) args.push_back(ToUtf8(parameters.substr(start, end - start)));
    start = end + 1;
  }
  return args;
}

std::int32_t StartProgram(TextView file, TextView parameters, TextView directory) {
  const QString workDir = directory.empty()
                              ? QDir::currentPath()
                              : QString::fromStdString(NativePath(directory));
  const QFileInfo program(QDir(workDir), QString::fromStdString(NativePath(file)));
  if (file.empty() || !program.isFile()) return kFileNotFound;

  QStringList args;
  for (const auto& arg : SplitParameters(parameters)) args << QString::fromStdString(arg);

  QString executable = program.absoluteFilePath();
  switch (KindOf(executable)) {
    case ProgramKind::Native:
      if (!program.isExecutable()) return kAccessDenied;
      break;
    case ProgramKind::Windows: {
      const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
      if (wine.isEmpty()) return kNoAssociation;
      args.prepend(executable);
      executable = wine;
      break;
    }
    case ProgramKind::Unknown:
      return kNoAssociation;
  }
  return QProcess::startDetached(executable, args, workDir) ? kStarted : kAccessDenied;
}

}  // namespace launcher::platform

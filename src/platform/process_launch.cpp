#include "platform/process_launch.h"

#include <locale.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>

#include <cstdlib>

#include "base/number_text.h"
#include "base/utf.h"
#include "platform/paths.h"
#include "platform/system_locale.h"
#include "platform/text_case.h"

namespace launcher::platform {

namespace {
constexpr std::int32_t kStarted = 42;
constexpr std::int32_t kFileNotFound = 2;
constexpr std::int32_t kAccessDenied = 5;
constexpr std::int32_t kNoAssociation = 31;

enum class ProgramKind { Native, Windows32, Windows64, Unknown };

std::uint32_t Le32(const QByteArray& b, int at) {
  return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
         static_cast<std::uint8_t>(b[at + 2]) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}

// A Windows program whose PE header cannot be read counts as 32-bit, the common case.
ProgramKind KindOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return ProgramKind::Unknown;
  const QByteArray head = file.read(64);
  if (head.startsWith("\x7f" "ELF") || head.startsWith("#!")) return ProgramKind::Native;
  if (!head.startsWith("MZ")) return ProgramKind::Unknown;
  if (head.size() < 64) return ProgramKind::Windows32;
  const std::uint32_t peOffset = Le32(head, 0x3C);
  if (peOffset > (1u << 20) || !file.seek(peOffset)) return ProgramKind::Windows32;
  const QByteArray pe = file.read(6);
  if (pe.size() < 6 || !pe.startsWith(QByteArray("PE\0\0", 4))) return ProgramKind::Windows32;
  const auto machine = static_cast<std::uint16_t>(static_cast<std::uint8_t>(pe[4]) |
                                                  static_cast<std::uint8_t>(pe[5]) << 8);
  return machine == 0x8664 || machine == 0xAA64 ? ProgramKind::Windows64 : ProgramKind::Windows32;
}

// The Wine program: $WINE when set, else wine from PATH. Empty, with `failure` set, when there
// is none that can run.
QString FindWine(Text& failure) {
  const QString named = qEnvironmentVariable("WINE");
  if (!named.isEmpty()) {
    const QString found = named.contains(u'/') ? named : QStandardPaths::findExecutable(named);
    const QFileInfo info(found);
    if (found.isEmpty() || !info.isFile() || !info.isExecutable()) {
      failure = u"the Wine program named by WINE (" + FromUtf8(named.toStdString()) +
                u") cannot be run";
      return {};
    }
    return info.absoluteFilePath();
  }
  const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
  if (wine.isEmpty()) failure = u"Wine is not installed (no wine on PATH, WINE not set)";
  return wine;
}

// Debian's wine runs 32-bit programs only with its 32-bit part (wine32) installed; without it
// the program would not start and the reason would be lost in the child's output.
bool MissesWine32(const QString& wine) {
  return QFileInfo(wine).canonicalFilePath() == QStringLiteral("/usr/bin/wine") &&
         QFileInfo::exists(QStringLiteral("/usr/lib/wine/wine64")) &&
         !QFileInfo::exists(QStringLiteral("/usr/lib/wine/wine"));
}

// Wine loads DLLs from the program's folder without regard to case.
bool FolderHoldsD3d8(const QDir& folder) {
  return !folder.entryList({QStringLiteral("d3d8.dll")}, QDir::Files).isEmpty();
}

std::string FirstVariable(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != 0) return value;
  }
  return {};
}

Text LocaleNote() {
  std::string missing;
  const std::uint32_t wine = WineAnsiCodePage(missing);
  const std::uint32_t ours = GetACP();
  if (wine == ours) return {};
  Text note = u"Wine gives the game code page " + DecimalText(wine) +
              u", the launcher writes code page " + DecimalText(ours);
  if (!missing.empty()) note += u": the locale " + FromUtf8(missing) + u" is not installed";
  return note;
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

Text WithProxyOverride(TextView overrides) {
  // Entries are "name[,name…]=mode" separated by ";"; a name may carry ".dll" or a path.
  std::size_t start = 0;
  while (start <= overrides.size()) {
    std::size_t end = overrides.find(u';', start);
    if (end == TextView::npos) end = overrides.size();
    const TextView entry = overrides.substr(start, end - start);
    const TextView names = entry.substr(0, entry.find(u'='));
    std::size_t n = 0;
    while (n <= names.size()) {
      std::size_t comma = names.find(u',', n);
      if (comma == TextView::npos) comma = names.size();
      TextView name = names.substr(n, comma - n);
      while (!name.empty() && name.front() == u' ') name.remove_prefix(1);
      while (!name.empty() && name.back() == u' ') name.remove_suffix(1);
      const std::size_t slash = name.find_last_of(u"/\\");
      if (slash != TextView::npos) name.remove_prefix(slash + 1);
      if (EqualsIgnoreCase(name, u"d3d8") || EqualsIgnoreCase(name, u"d3d8.dll")) {
        return Text(overrides);
      }
      n = comma + 1;
    }
    start = end + 1;
  }
  Text result(overrides);
  if (!result.empty() && result.back() != u';') result += u';';
  return result + u"d3d8=n,b";
}

std::uint32_t WineAnsiCodePage(std::string& missingLocale) {
  missingLocale.clear();
  // Wine takes all categories from the environment at once; one that is not installed leaves
  // it in the "C" locale, which is English with code page 1252.
  locale_t all = ::newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
  if (all == static_cast<locale_t>(nullptr)) {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE",
                                 "LC_MONETARY", "LC_MESSAGES", "LANG"}) {
      const char* name = std::getenv(variable);
      if (name == nullptr || *name == 0) continue;
      locale_t one = ::newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
      if (one == static_cast<locale_t>(nullptr)) {
        missingLocale = name;
        break;
      }
      ::freelocale(one);
    }
    return 1252;
  }
  ::freelocale(all);
  return AnsiCodePageForLcid(LangIdFromLocaleName(FirstVariable({"LC_ALL", "LC_CTYPE", "LANG"})));
}

ProgramStart StartProgram(TextView file, TextView parameters, TextView directory) {
  ProgramStart result;
  const QString workDir = directory.empty()
                              ? QDir::currentPath()
                              : QString::fromStdString(NativePath(directory));
  const QFileInfo program(QDir(workDir), QString::fromStdString(NativePath(file)));
  if (file.empty() || !program.isFile()) {
    result.code = kFileNotFound;
    return result;
  }

  QStringList args;
  for (const auto& arg : SplitParameters(parameters)) args << QString::fromStdString(arg);

  QProcess process;
  process.setWorkingDirectory(workDir);
  QString executable = program.absoluteFilePath();
  const ProgramKind kind = KindOf(executable);
  switch (kind) {
    case ProgramKind::Native:
      if (!program.isExecutable()) {
        result.code = kAccessDenied;
        result.failure = u"the program may not be executed";
        return result;
      }
      break;
    case ProgramKind::Windows32:
    case ProgramKind::Windows64: {
      const QString wine = FindWine(result.failure);
      if (wine.isEmpty()) {
        result.code = kNoAssociation;
        return result;
      }
      if (kind == ProgramKind::Windows32 && MissesWine32(wine)) {
        result.code = kNoAssociation;
        result.failure = u"Wine's 32-bit part is not installed (wine32), a 32-bit game needs it";
        return result;
      }
      if (FolderHoldsD3d8(program.dir())) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const Text overrides = WithProxyOverride(
            FromUtf8(env.value(QStringLiteral("WINEDLLOVERRIDES")).toStdString()));
        env.insert(QStringLiteral("WINEDLLOVERRIDES"), QString::fromStdString(ToUtf8(overrides)));
        process.setProcessEnvironment(env);
      }
      result.localeNote = LocaleNote();
      args.prepend(executable);
      executable = wine;
      break;
    }
    case ProgramKind::Unknown:
      result.code = kNoAssociation;
      result.failure = u"the file is neither a Linux nor a Windows program";
      return result;
  }
  process.setProgram(executable);
  process.setArguments(args);
  if (!process.startDetached()) {
    result.code = kAccessDenied;
    result.failure = FromUtf8((executable + QStringLiteral(" could not be started: ") +
                               process.errorString()).toStdString());
    return result;
  }
  result.code = kStarted;
  return result;
}

}  // namespace launcher::platform

/*
 * Starts the game, directly as a Linux program or through Wine for a Windows one, and reports a
 * code plus readable reasons. StartProgram first resolves the file against the working directory
 * and asks CheckProgram which problem, if any, stands in the way; each problem maps to a code and
 * a message. For Windows programs it runs Wine with the program as its first argument, adds a
 * native d3d8 override when the game folder holds a d3d8.dll, and notes a code page mismatch
 * between Wine and the launcher. QProcess only gathers the program, arguments, directory and
 * environment; LaunchGame starts them, with output going to the game log in the Launcher folder.
 */
#include "platform/process_launch.h"

#include <locale.h>

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <cstdlib>

#include "base/number_text.h"
#include "base/utf.h"
#include "platform/game_process.h"
#include "platform/paths.h"
#include "platform/start_requirements.h"
#include "platform/system_locale.h"
#include "platform/text_case.h"

namespace launcher::platform {

namespace {
constexpr std::int32_t kStarted = 42;
constexpr std::int32_t kFileNotFound = 2;
constexpr std::int32_t kAccessDenied = 5;
constexpr std::int32_t kNoAssociation = 31;

// Wine loads DLLs from the program's folder without regard to case.
bool FolderHoldsD3d8(const QDir& folder) {
  // Without QDir::CaseSensitive the filter also matches D3D8.DLL and other casings.
  return !folder.entryList({QStringLiteral("d3d8.dll")}, QDir::Files).isEmpty();
}

// The first variable in the list that is set and not empty, else an empty string.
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
  // Empty when both agree, so the caller has nothing to show.
  if (wine == ours) return {};
  Text note = u"Wine gives the game code page " + DecimalText(wine) +
              u", the launcher writes code page " + DecimalText(ours);
  if (!missing.empty()) note += u": the locale " + FromUtf8(missing) + u" is not installed";
  return note;
}

QString ProgramPath(TextView file, const QString& workDir) {
  // A relative file is resolved against the working directory; an absolute one stays as it is.
  return QFileInfo(QDir(workDir), QString::fromStdString(NativePath(file))).absoluteFilePath();
}

QString WorkDirFor(TextView directory) {
  // No directory means the launcher's own current directory.
  return directory.empty() ? QDir::currentPath() : QString::fromStdString(NativePath(directory));
}

}  // namespace

std::vector<std::string> SplitParameters(TextView parameters) {
  std::vector<std::string> args;
  std::size_t start = 0;
  // Splits at every single space and drops empty pieces, so "-w  -x" gives "-w" and "-x"; quotes
  // group nothing. The loop runs until start passes size, so the last piece is taken without a
  // trailing space.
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
    // An entry without '=' is taken whole as its list of names.
    const TextView names = entry.substr(0, entry.find(u'='));
    std::size_t n = 0;
    while (n <= names.size()) {
      std::size_t comma = names.find(u',', n);
      if (comma == TextView::npos) comma = names.size();
      TextView name = names.substr(n, comma - n);
      while (!name.empty() && name.front() == u' ') name.remove_prefix(1);
      while (!name.empty() && name.back() == u' ') name.remove_suffix(1);
      // A path keeps only its last part, so "C:\game\d3d8.dll" counts as d3d8.
      const std::size_t slash = name.find_last_of(u"/\\");
      if (slash != TextView::npos) name.remove_prefix(slash + 1);
      if (EqualsIgnoreCase(name, u"d3d8") || EqualsIgnoreCase(name, u"d3d8.dll")) {
        // An existing d3d8 entry wins over the added one, so the text comes back unchanged.
        return Text(overrides);
      }
      n = comma + 1;
    }
    start = end + 1;
  }
  Text result(overrides);
  // For example "dxgi=n" becomes "dxgi=n;d3d8=n,b", and an empty text becomes just "d3d8=n,b".
  if (!result.empty() && result.back() != u';') result += u';';
  return result + u"d3d8=n,b";
}

std::uint32_t WineAnsiCodePage(std::string& missingLocale) {
  missingLocale.clear();
  // Wine takes all categories from the environment at once; one that is not installed leaves
  // it in the "C" locale, which is English with code page 1252.
  locale_t all = ::newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
  // Failing here means some named locale will not load; the loop reports the first variable, in
  // the order listed, whose locale cannot be loaded for LC_CTYPE.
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
  // Everything loaded, so the code page follows the locale named by the first of LC_ALL, LC_CTYPE
  // and LANG, through its Windows language ID.
  return AnsiCodePageForLcid(LangIdFromLocaleName(FirstVariable({"LC_ALL", "LC_CTYPE", "LANG"})));
}

StartCheck CheckProgram(TextView file, TextView directory) {
  // An empty file name is answered without touching the file system.
  if (file.empty()) return StartCheck{StartProblem::ProgramMissing, {}, ProgramKind::Unknown, {}};
  return CheckProgramStart(LiveSystem(), ProgramPath(file, WorkDirFor(directory)).toStdString());
}

ProgramStart StartProgram(TextView file, TextView parameters, TextView directory) {
  ProgramStart result;
  const QString workDir = WorkDirFor(directory);
  const QFileInfo program(ProgramPath(file, workDir));
  const StartCheck check = CheckProgram(file, directory);
  switch (check.problem) {
    case StartProblem::None:
      break;
    case StartProblem::ProgramMissing:
      // No message: the code alone says that the file was not found.
      result.code = kFileNotFound;
      return result;
    case StartProblem::NotExecutable:
      result.code = kAccessDenied;
      result.failure = u"the program may not be executed";
      return result;
    case StartProblem::NotAProgram:
      result.code = kNoAssociation;
      result.failure = u"the file is neither a Linux nor a Windows program";
      return result;
    case StartProblem::WineMissing:
      result.code = kNoAssociation;
      result.failure = u"Wine is not installed (no wine on PATH, WINE not set)";
      return result;
    case StartProblem::WineNotRunnable:
      result.code = kNoAssociation;
      result.failure =
          u"the Wine program named by WINE (" + FromUtf8(check.detail) + u") cannot be run";
      return result;
    case StartProblem::Wine32Missing:
      result.code = kNoAssociation;
      result.failure = u"Wine's 32-bit part is not installed (wine32, " + FromUtf8(check.detail) +
                       u"), a 32-bit game needs it";
      return result;
    case StartProblem::PrefixWithout32Bit:
      result.code = kNoAssociation;
      result.failure = u"the Wine prefix " + FromUtf8(check.detail) +
                       u" was made without Wine's 32-bit part and cannot run a 32-bit game";
      return result;
  }

  QStringList args;
  for (const auto& arg : SplitParameters(parameters)) args << QString::fromStdString(arg);

  // What to start, gathered here and started below with the output going to the game log.
  QProcess process;
  process.setWorkingDirectory(workDir);
  QString executable = program.absoluteFilePath();
  // Windows programs run as wine, then the program, then its arguments.
  if (check.kind == ProgramKind::Windows32 || check.kind == ProgramKind::Windows64) {
    const QString wine = QString::fromStdString(check.wine);
    // Only then does the child get an environment of its own; otherwise the process's environment
    // stays empty.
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
  }
  process.setProgram(executable);
  process.setArguments(args);

  GameLaunch launch;
  launch.program = process.program().toStdString();
  for (const QString& arg : process.arguments()) launch.arguments.push_back(arg.toStdString());
  launch.directory = process.workingDirectory().toStdString();
  QProcessEnvironment env = process.processEnvironment();
  // An empty environment means none was set above, so the launcher's own environment is passed on.
  if (env.isEmpty()) env = QProcessEnvironment::systemEnvironment();
  for (const QString& entry : env.toStringList()) launch.environment.push_back(entry.toStdString());
  // The log goes into a Launcher folder under the working directory; a folder already there is
  // used as it is.
  const std::string logFolder = launch.directory + "/Launcher";
  ::mkdir(logFolder.c_str(), 0755);
  launch.logPath = logFolder + "/" + std::string(kGameLogName);
  result.gameLog = FromUtf8(launch.logPath);

  GameLaunchResult started = LaunchGame(launch);
  result.logProblem = FromUtf8(started.logProblem);
  if (started.error != 0) {
    // Only a permission error maps to access denied; every other start failure reads as no
    // association.
    result.code = started.error == EACCES ? kAccessDenied : kNoAssociation;
    result.failure = FromUtf8(started.failure);
    return result;
  }
  result.watch = std::move(started.watch);
  result.code = kStarted;
  return result;
}

}  // namespace launcher::platform

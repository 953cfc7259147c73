/*
 * Implements the system side of compiling Wine's locales. The constructor snapshots the
 * environment, which of the wanted locales glibc can load, and where localedef is, so that later
 * calls read only that copy and may run off the window's thread. Compile makes the cache folder
 * owner-only, clears copies left by dead launchers, runs localedef into a private side folder and
 * renames it into place, treating a rival launcher's finished copy as success. The query methods
 * answer from the snapshot or from the file system directly. Compile returns an empty string on
 * success and a reason otherwise.
 */
#include "platform/locale_system.h"

#include <locale.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace launcher::platform {

namespace {

// Two minutes, the bound named in Compile's timeout message.
constexpr int kCompileTimeoutMs = 120000;

// The last non-blank line of localedef's error output, usually its own reason; empty when it wrote
// nothing.
std::string LastLine(const QByteArray& output) {
  const QList<QByteArray> lines = output.trimmed().split('\n');
  return lines.isEmpty() ? std::string() : lines.back().trimmed().toStdString();
}

// Creates the folder and any missing parent, each owner-only.
bool MakeFolders(const std::string& folder) {
  // Walks each prefix ending before a '/', searching from at + 1 so that a leading '/' gives no
  // empty first step: "/a/b" makes "/a" and then "/a/b". A part that already exists (EEXIST) is
  // passed over and keeps its mode.
  std::string path;
  std::size_t at = 0;
  while (at != std::string::npos) {
    const std::size_t next = folder.find('/', at + 1);
    path = folder.substr(0, next);
    at = next;
    if (path.empty()) continue;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  // A prefix that exists as a plain file also passes the loop, so success is decided by the whole
  // path being a directory.
  struct stat info {};
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Removes the half-made copies of `name` that launchers which no longer run left behind (killed
// during a compile); a copy whose launcher still runs is its to finish.
void RemoveAbandoned(const std::string& folder, const std::string& name) {
  // Names look like ".name.part-PID-COUNT"; only the PID part is parsed, up to the next '-'.
  const std::string prefix = "." + name + ".part-";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string file = entry.path().filename().string();
    if (file.rfind(prefix, 0) != 0) continue;
    const std::size_t end = file.find('-', prefix.size());
    const std::string pid = file.substr(prefix.size(), end - prefix.size());
    char* rest = nullptr;
    const long number = std::strtol(pid.c_str(), &rest, 10);
    // Anything but a positive decimal PID was not made by Compile and stays.
    if (pid.empty() || *rest != 0 || number <= 0) continue;
    // Signal 0 only probes, and ESRCH means no such process. EPERM (a process of another user)
    // counts as alive, so that copy is kept.
    if (::kill(static_cast<pid_t>(number), 0) != 0 && errno == ESRCH) {
      std::error_code ignored;
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }
}

}  // namespace

SystemLocales::SystemLocales(std::string localedef) : localedef_(std::move(localedef)) {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE",
                           "LC_MONETARY", "LC_MESSAGES", "LC_PAPER", "LC_NAME", "LC_ADDRESS",
                           "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION", "LANG",
                           "LOCPATH", "I18NPATH", "XDG_CACHE_HOME", "HOME"}) {
    const char* value = std::getenv(name);
    if (value != nullptr) variables_[name] = value;
  }
  // variables_ is already filled when *this is handed over. Each locale is loaded only to learn
  // whether glibc can load it, and is freed at once.
  for (const std::string& name : WineLocaleNames(*this)) {
    locale_t loaded = ::newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    installed_[name] = loaded != static_cast<locale_t>(nullptr);
    if (loaded != static_cast<locale_t>(nullptr)) ::freelocale(loaded);
  }
  const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const QString& key : env.keys()) {
    environment_[key.toStdString()] = env.value(key).toStdString();
  }
  // Found on PATH here, on the window's thread: the compile's thread then reads no environment.
  const QString program = QString::fromStdString(localedef_);
  // A name without '/' is looked up on PATH; when none is found localedef_ becomes empty and
  // HasCompiler answers false.
  if (!program.contains(u'/')) localedef_ = QStandardPaths::findExecutable(program).toStdString();
}

std::string SystemLocales::Variable(const char* name) const {
  const auto found = variables_.find(name);
  return found == variables_.end() ? std::string() : found->second;
}

bool SystemLocales::Installed(const std::string& name) const {
  const auto found = installed_.find(name);
  return found != installed_.end() && found->second;
}

std::string SystemLocales::SourcesFolder() const {
  const std::string named = Variable("I18NPATH");
  return named.empty() ? std::string("/usr/share/i18n") : named;
}

bool SystemLocales::FileExists(const std::string& path) const {
  return ::access(path.c_str(), F_OK) == 0;
}

bool SystemLocales::HasCompiler() const {
  if (localedef_.empty()) return false;  // none on PATH
  const QFileInfo info(QString::fromStdString(localedef_));
  return info.isFile() && info.isExecutable();
}

std::uint64_t SystemLocales::FreeBytes(const std::string& path) const {
  std::filesystem::path at(path);
  // The path may not exist yet (a cache folder before its first compile), so the nearest existing
  // ancestor is measured as f_bavail blocks times the fragment size. When the root, or the first
  // part of a relative path, cannot be measured either, the answer is 0.
  while (true) {
    struct statvfs info {};
    if (::statvfs(at.c_str(), &info) == 0) {
      return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    }
    if (!at.has_parent_path() || at.parent_path() == at) return 0;
    at = at.parent_path();
  }
}

std::string SystemLocales::Compile(const LocaleToMake& locale, const std::string& folder) {
  // Shared by every call in the process, so two compiles of the same locale, even on different
  // threads, get different side folders.
  static std::atomic<unsigned> count{0};
  if (!MakeFolders(folder)) return "cannot create " + folder + ": " + std::strerror(errno);
  RemoveAbandoned(folder, locale.name);
  const std::string target = folder + "/" + locale.name;
  // For example ".de_DE.part-4711-0" for the first compile in process 4711.
  const std::string aside = folder + "/." + locale.name + ".part-" + std::to_string(::getpid()) +
                            "-" + std::to_string(count++);
  std::error_code ignored;
  // Each failure from here on removes the side folder before returning its reason.
  const auto fail = [&](const std::string& why) {
    std::filesystem::remove_all(aside, ignored);
    return why;
  };

  QProcess process;
  QProcessEnvironment env;
  for (const auto& [key, value] : environment_) {
    env.insert(QString::fromStdString(key), QString::fromStdString(value));
  }
  process.setProcessEnvironment(env);
  process.setProgram(QString::fromStdString(localedef_));
  process.setArguments({QStringLiteral("-i"), QString::fromStdString(locale.input),
                        QStringLiteral("-f"), QString::fromStdString(locale.charmap),
                        QString::fromStdString(aside)});
  // Only standard error is kept, for LastLine.
  process.setStandardOutputFile(QProcess::nullDevice());
  process.start();
  if (!process.waitForStarted()) return fail("localedef could not be started");
  if (!process.waitForFinished(kCompileTimeoutMs)) {
    // Killed and then waited for, so no child outlives the call.
    process.kill();
    process.waitForFinished();
    return fail("localedef took longer than two minutes");
  }
  // A crash counts as status -1, which the check below never accepts.
  const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  if ((status != 0 && status != 1) || !FileExists(aside + "/LC_CTYPE")) {
    std::string why = LastLine(process.readAllStandardError());
    if (why.empty()) why = "localedef ended with status " + std::to_string(status);
    return fail(why);
  }
  ::chmod(aside.c_str(), 0755);  // the files inside are readable; only the cache folder is private
  // Renaming a directory onto a non-empty one fails instead of replacing it, so an existing locale
  // folder is never swapped out.
  if (::rename(aside.c_str(), target.c_str()) != 0) {
    const int error = errno;
    // Another launcher renamed its copy into place first: theirs is as good as ours.
    if ((error == ENOTEMPTY || error == EEXIST) && FileExists(target + "/LC_CTYPE")) {
      // Our copy is dropped, and the empty string reports success.
      fail({});
      return {};
    }
    return fail("cannot rename the locale into " + target + ": " + std::strerror(error));
  }
  return {};
}

}  // namespace launcher::platform

#include "platform/game_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

#include "platform/descriptor_io.h"

namespace launcher::platform {

namespace {

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int64_t FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

// Only async-signal-safe calls from here to the copier's end: it runs in a fork of a process
// with threads.
[[noreturn]] void CopyCapped() {
  static char buffer[65536];
  std::size_t written = 0;
  bool full = false;
  char last = '\n';
  for (;;) {
    const ssize_t n = ::read(0, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (full) continue;  // read on, so that the game never waits on the pipe
    const std::size_t room = kGameLogCap - written;
    const std::size_t take =
        static_cast<std::size_t>(n) < room ? static_cast<std::size_t>(n) : room;
    if (take > 0) {
      if (WriteAllTo(1, buffer, take) != 0) {
        full = true;  // the disk is full or the file is gone: drop the rest quietly
        continue;
      }
      written += take;
      last = buffer[take - 1];
    }
    if (take < static_cast<std::size_t>(n)) {
      full = true;
      if (last != '\n') WriteAllTo(1, "\n", 1);
      WriteAllTo(1, kGameLogCutLine.data(), kGameLogCutLine.size());
      WriteAllTo(1, "\n", 1);
    }
  }
  ::_exit(0);
}

// Splits off the copier: pipe's read end in, log out. The intermediate child ends at once, so
// the copier belongs to no one here and is never waited for. The copier is a fork that never
// calls exec: it needs no program of its own and writes each read at once (coreutils' head
// holds its output back in a buffer), at the price of keeping the few MiB of the launcher's own
// memory it shares until the game ends.
bool StartCopier(int readEnd, int logFd) {
  const pid_t middle = ::fork();
  if (middle < 0) return false;
  if (middle == 0) {
    ::setsid();
    const pid_t copier = ::fork();
    if (copier < 0) ::_exit(1);  // no copier: the caller lets the game write the log itself
    if (copier != 0) ::_exit(0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGHUP, &ignore, nullptr);
    ::sigaction(SIGINT, &ignore, nullptr);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    // Out of the way of 0 and 1 first, whatever numbers they had.
    const int in = ::fcntl(readEnd, F_DUPFD, 10);
    const int out = ::fcntl(logFd, F_DUPFD, 10);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0) ::_exit(1);
    // Nothing of the launcher stays open in the copier: not the write end, not its sockets.
    ::close_range(2, ~0U, 0);
    CopyCapped();
  }
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int OpenLogAnew(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

std::string Failure(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

}  // namespace

struct ProcessWatch::EventHooks {
  std::unique_ptr<QSocketNotifier> notifier;
  std::unique_ptr<QTimer> poller;
};

ProcessWatch::ProcessWatch(pid_t pid, std::string logPath)
    : pid_(pid),
      logPath_(std::move(logPath)),
      startMs_(NowMs()),
      alive_(std::make_shared<bool>(true)) {
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

ProcessWatch::ProcessWatch(std::string logPath)
    : logPath_(std::move(logPath)), startMs_(NowMs()), alive_(std::make_shared<bool>(true)) {}

ProcessWatch::~ProcessWatch() {
  hooks_.reset();
  if (pidfd_ >= 0) ::close(pidfd_);
}

void ProcessWatch::OnEnd(EndHandler handler) {
  handler_ = std::move(handler);
  if (reported_ || pid_ < 0) return;
  if (ended_) {
    if (QCoreApplication::instance() != nullptr) {
      Settle(-1, 0);
    } else {
      Report(end_);
    }
    return;
  }
  WatchWithEventLoop();
}

void ProcessWatch::WatchWithEventLoop() {
  if (hooks_ || QCoreApplication::instance() == nullptr) return;
  hooks_ = std::make_unique<EventHooks>();
  const auto check = [this] {
    if (!Poll()) return;
    // Called from the notifier's or timer's own signal: they go once it has returned.
    if (hooks_->notifier) {
      hooks_->notifier->setEnabled(false);
      hooks_->notifier.release()->deleteLater();
    }
    if (hooks_->poller) {
      hooks_->poller->stop();
      hooks_->poller.release()->deleteLater();
    }
  };
  if (pidfd_ >= 0) {
    // The descriptor reads as ready once the process has ended.
    hooks_->notifier = std::make_unique<QSocketNotifier>(pidfd_, QSocketNotifier::Read);
    QObject::connect(hooks_->notifier.get(), &QSocketNotifier::activated, check);
  } else {
    hooks_->poller = std::make_unique<QTimer>();
    QObject::connect(hooks_->poller.get(), &QTimer::timeout, check);
    hooks_->poller->start(200);
  }
}

bool ProcessWatch::Poll() {
  if (ended_) return true;
  if (pid_ < 0) return false;
  int status = 0;
  pid_t done = 0;
  do {
    done = ::waitpid(pid_, &status, WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == 0) return false;
  ProgramEnd end;
  end.afterMs = NowMs() - startMs_;
  if (done > 0 && WIFSIGNALED(status)) {
    end.signaled = true;
    end.status = WTERMSIG(status);
  } else if (done > 0) {
    end.status = WEXITSTATUS(status);
  }
  end_ = end;
  ended_ = true;
  if (handler_ && QCoreApplication::instance() != nullptr) {
    Settle(-1, 0);
  } else if (handler_) {
    Report(end_);
  }
  return true;
}

// The copier may still be writing what the game said last: the end is handed on once the log
// has kept its size for one round of 50 ms (at most a second).
void ProcessWatch::Settle(std::int64_t lastSize, int rounds) {
  const std::int64_t size = FileSize(logPath_);
  if ((rounds > 1 && size == lastSize) || rounds >= 20) {
    Report(end_);
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  QTimer::singleShot(50, [this, alive, size, rounds] {
    if (alive.lock()) Settle(size, rounds + 1);
  });
}

void ProcessWatch::Report(const ProgramEnd& end) {
  end_ = end;
  ended_ = true;
  if (reported_ || !handler_) return;
  reported_ = true;
  // The handler may drop this watch.
  const EndHandler handler = handler_;
  handler(end);
}

GameLaunchResult LaunchGame(const GameLaunch& launch) {
  GameLaunchResult result;
  int logFd = OpenLogAnew(launch.logPath);
  if (logFd < 0) {
    result.logProblem = Failure("the game log " + launch.logPath + " cannot be made", errno);
    logFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  }
  int pipeEnds[2] = {-1, -1};
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0 || !StartCopier(pipeEnds[0], logFd)) {
    // Without a copier the game writes into the log itself, unbounded: better than no start.
    if (pipeEnds[0] >= 0) ::close(pipeEnds[0]);
    if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
    pipeEnds[0] = -1;
    pipeEnds[1] = ::fcntl(logFd, F_DUPFD_CLOEXEC, 0);
  }
  ::close(logFd);
  if (pipeEnds[0] >= 0) ::close(pipeEnds[0]);
  const int output = pipeEnds[1];

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attributes);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output >= 0) {
    ::posix_spawn_file_actions_adddup2(&actions, output, 1);
    ::posix_spawn_file_actions_adddup2(&actions, output, 2);
  }
  ::posix_spawn_file_actions_addchdir_np(&actions, launch.directory.c_str());
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGCHLD);
  // Ignored here (libdbus ignores it for the keyring): the game gets the default a shell gives.
  sigaddset(&defaults, SIGPIPE);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setsigdefault(&attributes, &defaults);
  ::posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(launch.program.c_str()));
  for (const std::string& a : launch.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : launch.environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int error =
      ::posix_spawn(&pid, launch.program.c_str(), &actions, &attributes, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    result.error = error;
    result.failure = Failure(launch.program + " could not be started", error);
    // The log says it too, through the descriptor the game would have had (never by its path,
    // which may have been swapped since).
    if (output >= 0) {
      const std::string line = "[Launcher] " + result.failure + "\n";
      WriteAllTo(output, line.data(), line.size());
    }
  }
  if (output >= 0) ::close(output);  // the copier sees the end once the game's copies close
  if (error != 0) return result;
  result.watch = std::make_shared<ProcessWatch>(pid, launch.logPath);
  return result;
}

std::vector<std::string> GameLogTail(const std::string& logPath, std::size_t maxLines,
                                     std::size_t maxLineLength) {
  std::ifstream in(logPath, std::ios::binary);
  std::vector<std::string> lines;
  if (!in) return lines;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  const std::streamoff from = size > 16384 ? size - 16384 : 0;
  in.seekg(from);
  std::string text(static_cast<std::size_t>(size - from), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  std::size_t start = 0;
  if (from > 0) start = text.find('\n') == std::string::npos ? 0 : text.find('\n') + 1;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") != std::string::npos) {
      if (line.size() > maxLineLength) {
        std::size_t cut = maxLineLength;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        line = line.substr(0, cut) + "…";
      }
      lines.push_back(line);
    }
    start = end + 1;
  }
  if (lines.size() > maxLines) lines.erase(lines.begin(), lines.end() - maxLines);
  return lines;
}

}  // namespace launcher::platform

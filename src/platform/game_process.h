// The game client as a process of its own: started with its standard output and error going to
// the game log, and watched until it ends, without ever holding it back.
//
// The game writes into a pipe whose only reader is a small copier process split off from the
// launcher (forked, in a session of its own, not a child of the launcher). The copier writes the first
// kGameLogCap bytes into the log, then one line saying the rest was left out, and keeps reading
// until the last writer is gone, so the game never blocks on a full pipe and never meets a
// closed one. Nothing of it passes through the launcher: closing the launcher leaves the game
// and the copier running. The game itself runs in a session of its own too, reading /dev/null.
//
// The log is made anew at each start (an older one is removed first, so that a copier still
// writing for an earlier game keeps its own file), owner-only (0600), never through a link.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace launcher::platform {

inline constexpr std::size_t kGameLogCap = 4u << 20;
// The line that ends a log whose game said more than kGameLogCap bytes (on a line of its own).
inline constexpr std::string_view kGameLogCutLine =
    "[Launcher] The rest of the game's output was left out: the game log keeps its first 4 MiB.";

// How a watched program ended: its exit status, or the signal that ended it; afterMs counts
// from the start.
struct ProgramEnd {
  bool signaled = false;
  int status = 0;
  std::int64_t afterMs = 0;
};

class ProcessWatch {
 public:
  using EndHandler = std::function<void(const ProgramEnd&)>;

  // Watches the child `pid` (reaped here) whose output goes to `logPath`.
  ProcessWatch(pid_t pid, std::string logPath);
  // Nothing to watch: ends only when Report is called (for stand-ins of the shell).
  explicit ProcessWatch(std::string logPath);
  ~ProcessWatch();
  ProcessWatch(const ProcessWatch&) = delete;
  ProcessWatch& operator=(const ProcessWatch&) = delete;

  // Called once, from the event loop, after the program has ended and what it wrote has reached
  // the log. Needs a running Qt event loop; without one, call Poll.
  void OnEnd(EndHandler handler);
  // Non-blocking: true once the end has been seen (and handed to the handler, when there is one).
  bool Poll();
  // The end, once seen.
  bool Ended() const { return ended_; }
  // The end has been handed to the handler (it may be seen a little before: the log settles).
  bool Reported() const { return reported_; }
  const ProgramEnd& End() const { return end_; }
  const std::string& LogPath() const { return logPath_; }
  pid_t Pid() const { return pid_; }

  // The end as seen: remembered and handed to the handler.
  void Report(const ProgramEnd& end);

 private:
  struct EventHooks;
  void WatchWithEventLoop();
  void Settle(std::int64_t lastSize, int rounds);

  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::string logPath_;
  std::int64_t startMs_ = 0;
  bool ended_ = false;
  bool reported_ = false;
  ProgramEnd end_;
  EndHandler handler_;
  std::unique_ptr<EventHooks> hooks_;
  std::shared_ptr<bool> alive_;
};

struct GameLaunch {
  std::string program;                   // absolute
  std::vector<std::string> arguments;    // after the program's name
  std::string directory;                 // where it runs
  std::vector<std::string> environment;  // NAME=value, all of it
  std::string logPath;                   // the game log
};

struct GameLaunchResult {
  int error = 0;           // errno of a start that failed; 0 when started
  std::string failure;     // what failed, in words, when error is not 0
  std::string logProblem;  // the log could not be made (the game runs, its output is dropped)
  std::shared_ptr<ProcessWatch> watch;
};

GameLaunchResult LaunchGame(const GameLaunch& launch);

// The last `maxLines` lines of the game log that hold more than blanks, each cut to
// `maxLineLength` bytes; read from the last 16 KiB.
std::vector<std::string> GameLogTail(const std::string& logPath, std::size_t maxLines,
                                     std::size_t maxLineLength);

}  // namespace launcher::platform

// Keeps the log bounded under a flood: of the refusals and closed connections of one address,
// the first of each kind in an interval is logged as it is, the rest only counted and logged as
// one line per address when the interval ends ("127.0.0.2 braked: 4312 more ... in the last
// 60 s"). Past `maxAddresses` addresses in one interval, further addresses are only counted
// together. So an interval logs at most maxAddresses × (kinds + 1) + 1 lines, whatever arrives.
// Time is passed in; safe from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "token_bucket.h"

namespace launcher::account_server {

class LogCollapser {
 public:
  LogCollapser(std::chrono::milliseconds interval, std::size_t maxAddresses);

  // One event of `kind` (a few words: "connection limit", "guessing brake") from `address`,
  // with its full log line. Returns what to log now: the summaries of an interval that has
  // ended, then `line` unless it is a repeat.
  std::vector<std::string> Note(const std::string& address, const std::string& kind,
                                const std::string& line, BrakeClock::time_point now);
  // The summaries of an interval that has ended by `now` (call it now and then, so a flood's
  // last count is logged after the flood stops too).
  std::vector<std::string> Flush(BrakeClock::time_point now);

 private:
  struct Counts {
    std::map<std::string, std::size_t> repeats;  // kind -> events not logged
    std::map<std::string, bool> logged;          // kinds logged once this interval
  };
  void EndInterval(std::vector<std::string>& out, BrakeClock::time_point now);

  const std::chrono::milliseconds interval_;
  const std::size_t maxAddresses_;
  std::mutex mutex_;
  BrakeClock::time_point start_{};
  bool started_ = false;
  std::map<std::string, Counts> addresses_;
  std::size_t othersEvents_ = 0;  // from addresses past the cap
};

}  // namespace launcher::account_server

/*
 * Collapses repeated per-address events into interval summaries, all under one mutex. Note and
 * Flush both call EndInterval first. On the very first call it only starts the clock. After that,
 * once the interval has passed, it turns each address's unlogged repeats and the over-cap count
 * into summary lines, then clears all state and restarts the interval at `now`. Note then passes
 * on the first event of each kind per address and only counts the later ones.
 */
#include "log_collapser.h"

namespace launcher::account_server {

LogCollapser::LogCollapser(std::chrono::milliseconds interval, std::size_t maxAddresses)
    : interval_(interval), maxAddresses_(maxAddresses) {}

std::vector<std::string> LogCollapser::Note(const std::string& address, const std::string& kind,
                                            const std::string& line, BrakeClock::time_point now) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  // Ending a finished interval first puts its summaries ahead of this event, and the cleared maps
  // make this event the first of its kind again.
  EndInterval(out, now);
  auto it = addresses_.find(address);
  if (it == addresses_.end()) {
    // A new address past the cap is never stored, so the map stays bounded; its events only raise
    // the shared counter.
    if (addresses_.size() >= maxAddresses_) {
      ++othersEvents_;
      return out;
    }
    it = addresses_.emplace(address, Counts{}).first;
  }
  // operator[] creates an entry set to false the first time a kind is seen for this address.
  bool& logged = it->second.logged[kind];
  if (logged) {
    ++it->second.repeats[kind];
  } else {
    logged = true;
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> LogCollapser::Flush(BrakeClock::time_point now) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  EndInterval(out, now);
  return out;
}

void LogCollapser::EndInterval(std::vector<std::string>& out, BrakeClock::time_point now) {
  if (!started_) {
    started_ = true;
    start_ = now;
    return;
  }
  if (now - start_ < interval_) return;
  const std::string span =
      " in the last " +
      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now - start_).count()) + " s";
  for (const auto& [address, counts] : addresses_) {
    std::size_t total = 0;
    std::string detail;
    // The map is ordered by kind: repeats {"connection limit": 3, "guessing brake": 2} give a
    // total of 5 and the detail "3 connection limit, 2 guessing brake".
    for (const auto& [kind, n] : counts.repeats) {
      total += n;
      detail += (detail.empty() ? "" : ", ") + std::to_string(n) + " " + kind;
    }
    // An address whose events were all first-of-kind, and so already logged, gets no summary.
    if (total == 0) continue;
    out.push_back(address + " braked: " + std::to_string(total) +
                  " more refusals or closed connections like the above" + span + " (" + detail +
                  ")");
  }
  if (othersEvents_ > 0) {
    out.push_back(std::to_string(othersEvents_) +
                  " refusals or closed connections from further addresses" + span + " (more than " +
                  std::to_string(maxAddresses_) + " addresses braked at once)");
  }
  addresses_.clear();
  othersEvents_ = 0;
  // The next interval starts at `now`, not at start_ + interval_, so a late Flush does not shorten
  // it.
  start_ = now;
}

}  // namespace launcher::account_server

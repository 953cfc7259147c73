// Timing for the benchmarks: the best of several runs, the one least disturbed by other work
// on the machine, in seconds.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>

namespace launcher::bench {

// `run` returns something derived from its work; their sum must not be 0, which keeps the work
// from being optimised away.
inline double BestSeconds(const std::function<std::size_t()>& run, int repeats) {
  double best = 1e9;
  std::size_t sink = 0;
  for (int i = 0; i < repeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    sink += run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  if (sink == 0) std::abort();
  return best;
}

// The best of each of two runs, taken in turn (a, b, a, b ...), so that a slow spell of the
// machine hits the subject and its floor alike.
struct BestPair {
  double first = 1e9;
  double second = 1e9;
};
inline BestPair BestSecondsAlternating(const std::function<std::size_t()>& first,
                                       const std::function<std::size_t()>& second, int repeats) {
  BestPair best;
  for (int i = 0; i < repeats; ++i) {
    best.first = std::min(best.first, BestSeconds(first, 1));
    best.second = std::min(best.second, BestSeconds(second, 1));
  }
  return best;
}

}  // namespace launcher::bench

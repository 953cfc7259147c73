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

}  // namespace launcher::bench

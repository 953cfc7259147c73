// A token bucket: up to `burst` tokens, one more every `refillEvery`. A request that costs a
// token takes one when there is one; otherwise it is refused. Time is passed in, so the bucket
// is pure arithmetic; it counts in clock ticks, so a refill is due exactly on time.
#pragma once

#include <algorithm>
#include <chrono>

namespace launcher::account_server {

using BrakeClock = std::chrono::steady_clock;

class TokenBucket {
 public:
  TokenBucket(int burst, std::chrono::milliseconds refillEvery, BrakeClock::time_point now)
      : cost_(refillEvery), full_(refillEvery * std::max(burst, 0)), credit_(full_), at_(now) {}

  // Takes one token; false (nothing taken) when the bucket is empty.
  bool TryTake(BrakeClock::time_point now) {
    Refill(now);
    if (credit_ < cost_ || cost_ <= BrakeClock::duration::zero()) return false;
    credit_ -= cost_;
    return true;
  }

  // Returns a token taken earlier (never past the burst).
  void GiveBack() { credit_ = std::min(full_, credit_ + cost_); }

  // True when the bucket is full again, so forgetting it changes nothing.
  bool Full(BrakeClock::time_point now) {
    Refill(now);
    return credit_ >= full_;
  }

 private:
  void Refill(BrakeClock::time_point now) {
    if (now <= at_) return;  // a clock that stands still or steps back adds nothing
    credit_ = std::min(full_, credit_ + (now - at_));
    at_ = now;
  }

  BrakeClock::duration cost_;  // the time one token takes to come back
  BrakeClock::duration full_;
  BrakeClock::duration credit_;
  BrakeClock::time_point at_;
};

}  // namespace launcher::account_server

// A token bucket: up to `burst` tokens, one more every `refillEvery`. A request that costs a
// token takes one when there is one; otherwise it is refused. Time is passed in, so the bucket
// is pure arithmetic.
#pragma once

#include <algorithm>
#include <chrono>

namespace launcher::account_server {

using BrakeClock = std::chrono::steady_clock;

class TokenBucket {
 public:
  TokenBucket(double burst, std::chrono::milliseconds refillEvery, BrakeClock::time_point now)
      : burst_(burst), refillEvery_(refillEvery), tokens_(burst), at_(now) {}

  // Takes one token; false (nothing taken) when the bucket is empty.
  bool TryTake(BrakeClock::time_point now) {
    Refill(now);
    if (tokens_ < 1.0) return false;
    tokens_ -= 1.0;
    return true;
  }

  // True when the bucket is full again, so forgetting it changes nothing.
  bool Full(BrakeClock::time_point now) {
    Refill(now);
    return tokens_ >= burst_;
  }

 private:
  void Refill(BrakeClock::time_point now) {
    if (now <= at_) return;  // a clock that stands still or steps back adds nothing
    const double gained = std::chrono::duration<double>(now - at_) /
                          std::chrono::duration<double>(refillEvery_);
    tokens_ = std::min(burst_, tokens_ + gained);
    at_ = now;
  }

  double burst_;
  std::chrono::milliseconds refillEvery_;
  double tokens_;
  BrakeClock::time_point at_;
};

}  // namespace launcher::account_server

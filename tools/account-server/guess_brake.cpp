/*
 * Keeps a token bucket and the registration times per address, and a failure record per (address,
 * ID) pair, all behind one mutex. Each Admit call first sweeps stale entries and then decides;
 * LoginFailed, LoginSucceeded and RegistrationDone adjust the state afterwards. Time comes only
 * from the callers' arguments, so the same calls with the same times give the same verdicts.
 */
#include "guess_brake.h"

#include <algorithm>

namespace launcher::account_server {

namespace {

constexpr std::chrono::hours kRegistrationWindow{1};
constexpr std::chrono::minutes kSweepEvery{1};

}  // namespace

const char* VerdictName(BrakeVerdict verdict) {
  switch (verdict) {
    case BrakeVerdict::kAllowed:
      return "allowed";
    case BrakeVerdict::kAccountBackoff:
      return "guessing brake: failed logins of this account from this address";
    case BrakeVerdict::kAddressBudget:
      return "guessing brake: this address's hash budget is used up";
    case BrakeVerdict::kRegistrationLimit:
      return "registration limit per address and hour reached";
  }
  // Reached only for a value outside the listed enumerators.
  return "?";
}

GuessBrake::GuessBrake(BrakeLimits limits) : limits_(limits) {}

GuessBrake::Address& GuessBrake::AddressState(const std::string& address,
                                              BrakeClock::time_point now) {
  auto it = addresses_.find(address);
  // An unseen address gets fresh state built at `now`. Registrations older than an hour are
  // dropped before anyone counts them.
  if (it == addresses_.end()) it = addresses_.emplace(address, Address(limits_, now)).first;
  auto& held = it->second.registrations;
  while (!held.empty() && held.front() + kRegistrationWindow <= now) held.pop_front();
  return it->second;
}

BrakeVerdict GuessBrake::AdmitLogin(const std::string& address, const std::string& id,
                                    BrakeClock::time_point now) {
  std::lock_guard lock(mutex_);
  ForgetOld(now);
  // The pair's wait comes first and takes no token: a guest stuck on one account does not
  // also drain what the address has left for other accounts.
  if (const auto f = failures_.find({address, id});
      f != failures_.end() && now < f->second.waitUntil) {
    return BrakeVerdict::kAccountBackoff;
  }
  return AddressState(address, now).bucket.TryTake(now) ? BrakeVerdict::kAllowed
                                                        : BrakeVerdict::kAddressBudget;
}

BrakeVerdict GuessBrake::AdmitRegistration(const std::string& address, BrakeClock::time_point now) {
  std::lock_guard lock(mutex_);
  ForgetOld(now);
  Address& state = AddressState(address, now);
  // The hourly cap is checked before the bucket, so an address at its cap is refused without
  // spending a token.
  if (state.registrations.size() >= limits_.registrationsPerHour) {
    return BrakeVerdict::kRegistrationLimit;
  }
  if (!state.bucket.TryTake(now)) return BrakeVerdict::kAddressBudget;
  // The time is recorded only once both checks pass. It stays held until RegistrationDone releases
  // it or the hour ends.
  state.registrations.push_back(now);
  return BrakeVerdict::kAllowed;
}

void GuessBrake::LoginFailed(const std::string& address, const std::string& id,
                             BrakeClock::time_point now) {
  std::lock_guard lock(mutex_);
  Failures& f = failures_[{address, id}];
  ++f.count;
  f.last = now;
  // Worked with the defaults (3 free failures, 2 s first wait, 5 min cap): the 4th failure waits 2
  // s, the 5th 4 s and the 9th 64 s. From the 12th (512 s) the wait is the 300 s cap.
  const int over = f.count - limits_.freeFailures;
  if (over <= 0) return;
  // 2^(over-1) times the first wait, stopped at the cap before it can overflow.
  auto wait = limits_.firstBackoff;
  // Doubling stops as soon as the wait reaches the cap, so a large count never multiplies past it.
  for (int i = 1; i < over && wait < limits_.maxBackoff; ++i) wait *= 2;
  f.waitUntil = now + std::min(wait, limits_.maxBackoff);
}

void GuessBrake::LoginSucceeded(const std::string& address, const std::string& id) {
  std::lock_guard lock(mutex_);
  // Erasing the pair ends its wait at once. The token goes back only if the address is still
  // remembered.
  failures_.erase({address, id});
  if (const auto it = addresses_.find(address); it != addresses_.end())
    it->second.bucket.GiveBack();
}

void GuessBrake::RegistrationDone(const std::string& address, bool created) {
  if (created) return;
  std::lock_guard lock(mutex_);
  const auto it = addresses_.find(address);
  if (it != addresses_.end() && !it->second.registrations.empty()) {
    // Drops the newest time. A registration that made no account releases one of the hour's slots,
    // whichever one it held.
    it->second.registrations.pop_back();
  }
}

std::size_t GuessBrake::Remembered() const {
  std::lock_guard lock(mutex_);
  return addresses_.size() + failures_.size();
}

void GuessBrake::ForgetOld(BrakeClock::time_point now) {
  // Once a minute: what is back to its starting state costs memory and says nothing.
  if (lastSweep_ != BrakeClock::time_point{} && now - lastSweep_ < kSweepEvery) return;
  lastSweep_ = now;
  for (auto it = addresses_.begin(); it != addresses_.end();) {
    auto& held = it->second.registrations;
    while (!held.empty() && held.front() + kRegistrationWindow <= now) held.pop_front();
    // An address is dropped only with no registration in the window and a full bucket, a state a
    // fresh entry would recreate anyway.
    it = held.empty() && it->second.bucket.Full(now) ? addresses_.erase(it) : std::next(it);
  }
  for (auto it = failures_.begin(); it != failures_.end();) {
    // A failure record goes only once its last failure is forgetFailuresAfter old and no wait is
    // still running.
    const bool old =
        it->second.last + limits_.forgetFailuresAfter <= now && it->second.waitUntil <= now;
    it = old ? failures_.erase(it) : std::next(it);
  }
}

}  // namespace launcher::account_server

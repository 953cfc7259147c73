// The guessing brake: every request that costs a password hash (a login, a registration) takes
// a token from its address's bucket, and a successful login gives it back (the bucket brakes
// guessing, not players who know their password); failed logins of one account from one address
// make that pair wait longer and longer before the next try; registrations per address and hour are
// capped. It keys on the address alone, so a guest's failures never slow a player on another
// address, and a success ends the pair's wait at once. Time is passed in; safe from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "token_bucket.h"

namespace launcher::account_server {

struct BrakeLimits {
  // Hash-costing requests per address: a burst of 10, then one every 10 s (6 a minute).
  int burst = 10;
  std::chrono::milliseconds refillEvery{10000};
  // Failed logins of one account from one address: 3 free, then a wait of 2 s that doubles
  // with each further failure, at most 5 minutes; forgotten an hour after the last failure.
  int freeFailures = 3;
  std::chrono::milliseconds firstBackoff{2000};
  std::chrono::milliseconds maxBackoff{300000};
  std::chrono::milliseconds forgetFailuresAfter{3600000};
  // New accounts per address in any hour.
  std::size_t registrationsPerHour = 20;
};

enum class BrakeVerdict {
  kAllowed,
  kAccountBackoff,     // this account failed from this address too often just now
  kAddressBudget,      // this address used up its burst of hashes
  kRegistrationLimit,  // this address registered its hourly share of accounts
};

// The log's words for a refusal.
const char* VerdictName(BrakeVerdict verdict);

class GuessBrake {
 public:
  explicit GuessBrake(BrakeLimits limits = {});

  // A login for `id` from `address` that would cost a hash. kAllowed takes a token.
  BrakeVerdict AdmitLogin(const std::string& address, const std::string& id,
                          BrakeClock::time_point now);
  // A registration from `address`. kAllowed takes a token and holds one of the hour's
  // registrations until RegistrationDone.
  BrakeVerdict AdmitRegistration(const std::string& address, BrakeClock::time_point now);

  // The outcome of an admitted login: a wrong password or an unknown ID counts as a failure.
  void LoginFailed(const std::string& address, const std::string& id, BrakeClock::time_point now);
  // Also gives the login's token back.
  void LoginSucceeded(const std::string& address, const std::string& id);
  // The outcome of an admitted registration; a registration that made no account gives back
  // the hour's share it held.
  void RegistrationDone(const std::string& address, bool created);

  // Addresses and account/address pairs remembered (for tests that check forgetting).
  std::size_t Remembered() const;

 private:
  struct Address {
    explicit Address(const BrakeLimits& l, BrakeClock::time_point now)
        : bucket(l.burst, l.refillEvery, now) {}
    TokenBucket bucket;
    std::deque<BrakeClock::time_point> registrations;  // held or made in the last hour
  };
  struct Failures {
    int count = 0;
    BrakeClock::time_point last;
    BrakeClock::time_point waitUntil;
  };

  Address& AddressState(const std::string& address, BrakeClock::time_point now);
  void ForgetOld(BrakeClock::time_point now);

  BrakeLimits limits_;
  mutable std::mutex mutex_;
  std::map<std::string, Address> addresses_;
  std::map<std::pair<std::string, std::string>, Failures> failures_;  // (address, id)
  BrakeClock::time_point lastSweep_{};
};

}  // namespace launcher::account_server

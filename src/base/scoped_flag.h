// A flag that is set for as long as one piece of work runs (an account exchange, an update
// check) and cleared however the work ends, so a guard that reads it never stays shut.
#pragma once

namespace launcher {

class ScopedFlag {
 public:
  explicit ScopedFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~ScopedFlag() { flag_ = false; }
  ScopedFlag(const ScopedFlag&) = delete;
  ScopedFlag& operator=(const ScopedFlag&) = delete;

 private:
  bool& flag_;
};

}  // namespace launcher

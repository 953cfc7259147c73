// A bounded queue of jobs served round-robin between keys (the clients' addresses): the next
// job taken is the oldest of the key after the one served last, so a key with a thousand jobs
// waiting delays another key's job by at most one of its own per turn. Full means full: a push
// then fails at once and the caller answers "server busy". Safe from any thread.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace launcher::account_server {

template <typename Job>
class FairQueue {
 public:
  explicit FairQueue(std::size_t capacity) : capacity_(capacity) {}

  // False, with nothing queued, when `capacity` jobs are already waiting.
  bool Push(const std::string& key, Job job) {
    std::lock_guard lock(mutex_);
    if (size_ >= capacity_) return false;
    auto& jobs = waiting_[key];
    if (jobs.empty()) turns_.push_back(key);
    jobs.push_back(std::move(job));
    ++size_;
    return true;
  }

  // The next job in turn, or nothing when none is waiting.
  std::optional<Job> Pop() {
    std::lock_guard lock(mutex_);
    if (turns_.empty()) return std::nullopt;
    const std::string key = std::move(turns_.front());
    turns_.pop_front();
    auto it = waiting_.find(key);
    Job job = std::move(it->second.front());
    it->second.pop_front();
    if (it->second.empty()) {
      waiting_.erase(it);
    } else {
      turns_.push_back(key);  // its next job waits for every other key's turn
    }
    --size_;
    return job;
  }

  std::size_t Size() const {
    std::lock_guard lock(mutex_);
    return size_;
  }

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::map<std::string, std::deque<Job>> waiting_;
  std::deque<std::string> turns_;  // each key with waiting jobs once, in serving order
  std::size_t size_ = 0;
};

}  // namespace launcher::account_server

// What the long-job tests share: a gate a held job waits at, and the statuses a job's sink pushed,
// each checked to be of the expected job.
#pragma once

#include "commands/jobs.hpp"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace cindral::test {

class Gate {
public:
  void open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void pass() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// The pushed statuses, as the page would get them.
class Pushes {
public:
  explicit Pushes(std::string job) : job_(std::move(job)) {}

  cmd::Jobs::Sink sink() {
    return [this](std::string_view job, const std::string& status) {
      const std::lock_guard lock(mutex_);
      EXPECT_EQ(job, job_);
      seen_.push_back(nlohmann::json::parse(status));
      changed_.notify_all();
    };
  }
  // The first pushed status of `root` that is no longer running.
  nlohmann::json wait_end(const std::string& root) {
    std::unique_lock lock(mutex_);
    nlohmann::json found;
    changed_.wait(lock, [&] {
      for (const auto& status : seen_) {
        if (status["root"] == root && status["state"] != "running") {
          found = status;
          return true;
        }
      }
      return false;
    });
    return found;
  }

private:
  std::string job_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<nlohmann::json> seen_;
};

} // namespace cindral::test

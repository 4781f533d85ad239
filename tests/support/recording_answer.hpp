/*
 * Stores the latest value and the latest error separately and counts the calls, all under one
 * mutex, so that a test can read them while another thread answers.
 */
#pragma once
// An answer handle that keeps what the command answered, for tests.
#include <mutex>
#include <optional>
#include <string>

#include "common/json_text.hpp"
#include "platform/bridge.hpp"

namespace sorv::testing {

class RecordingAnswer final : public Answer {
 public:
  void resolve(const Json& value) override {
    std::lock_guard lock(mutex_);
    // Shared with reject(), so a test can tell a single answer from a repeated or contradictory
    // one.
    ++answers_;
    resolved_ = value;
  }
  void reject(const std::string& message) override {
    std::lock_guard lock(mutex_);
    ++answers_;
    rejected_ = message;
  }
  int answers() const {
    std::lock_guard lock(mutex_);
    return answers_;
  }
  std::optional<Json> resolved() const {
    std::lock_guard lock(mutex_);
    return resolved_;
  }
  std::optional<std::string> rejected() const {
    std::lock_guard lock(mutex_);
    return rejected_;
  }

 private:
  mutable std::mutex mutex_;
  int answers_ = 0;
  std::optional<Json> resolved_;
  std::optional<std::string> rejected_;
};

}  // namespace sorv::testing

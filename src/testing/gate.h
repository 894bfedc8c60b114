// A gate a test opens for the threads it holds back: Pass (or Wait) blocks until Open, and the
// test can wait until someone stands at it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tarnwick::testing {

class Gate {
 public:
  // Waits until the gate is open, telling WaitForSomeone first.
  void Pass() {
    std::unique_lock lock(mu_);
    waiting_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return open_; });
  }
  // Like Pass, but gives up after `limit`, so a test that never opens it still ends.
  void Wait(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mu_);
    waiting_ = true;
    cv_.notify_all();
    cv_.wait_for(lock, limit, [this] { return open_; });
  }
  bool WaitForSomeone(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [this] { return waiting_; });
  }
  void Open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool waiting_ = false;
  bool open_ = false;
};

}  // namespace tarnwick::testing

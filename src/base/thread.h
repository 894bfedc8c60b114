// A thread that asks its work to stop and joins it when it goes away, so no thread outlives the
// objects it uses. A function that takes a StopToken first gets this thread's token. It behaves
// as the standard's jthread, which some standard libraries lack, and keeps its member names.
#pragma once

#include <thread>
#include <type_traits>
#include <utility>

#include "base/stop.h"

namespace tarnwick {

// NOLINTBEGIN(readability-identifier-naming): the standard's member names.

class Thread {
 public:
  Thread() noexcept = default;

  template <class F, class... Args>
  requires(!std::is_same_v<std::remove_cvref_t<F>, Thread>) explicit Thread(F&& f, Args&&... args) {
    if constexpr (std::is_invocable_v<std::decay_t<F>, StopToken, std::decay_t<Args>...>) {
      thread_ = std::thread(std::forward<F>(f), stop_.get_token(), std::forward<Args>(args)...);
    } else {
      thread_ = std::thread(std::forward<F>(f), std::forward<Args>(args)...);
    }
  }

  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  Thread(Thread&& other) noexcept = default;
  Thread& operator=(Thread&& other) noexcept {
    if (this != &other) {
      StopAndJoin();
      stop_ = std::move(other.stop_);
      thread_ = std::move(other.thread_);
    }
    return *this;
  }
  ~Thread() { StopAndJoin(); }

  bool joinable() const noexcept { return thread_.joinable(); }
  void join() { thread_.join(); }
  void detach() { thread_.detach(); }
  std::thread::id get_id() const noexcept { return thread_.get_id(); }
  std::thread::native_handle_type native_handle() { return thread_.native_handle(); }

  StopSource get_stop_source() const noexcept { return stop_; }
  StopToken get_stop_token() const noexcept { return stop_.get_token(); }
  bool request_stop() noexcept { return stop_.request_stop(); }

 private:
  void StopAndJoin() {
    if (!thread_.joinable()) return;
    stop_.request_stop();
    thread_.join();
  }

  StopSource stop_;  // before thread_: the work may use its token from the first instruction
  std::thread thread_;
};

// NOLINTEND(readability-identifier-naming)

}  // namespace tarnwick

#include "base/stop.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tarnwick {
namespace stop_internal {

class State {
 public:
  bool Requested() const { return requested_.load(std::memory_order_acquire); }
  bool HasSources() const { return sources_.load(std::memory_order_acquire) > 0; }
  void AddSource() { sources_.fetch_add(1, std::memory_order_relaxed); }
  void DropSource() { sources_.fetch_sub(1, std::memory_order_acq_rel); }

  bool RequestStop() {
    std::unique_lock lock(mutex_);
    if (requested_.load(std::memory_order_relaxed)) return false;
    requested_.store(true, std::memory_order_release);
    requester_ = std::this_thread::get_id();
    while (head_ != nullptr) {
      CallbackNode* node = head_;
      Unlink(node);
      running_ = node;
      lock.unlock();
      node->Invoke();  // may destroy the node itself; it is not touched afterwards
      lock.lock();
      running_ = nullptr;
      finished_.notify_all();
    }
    return true;
  }

  bool Register(CallbackNode* node) {
    const std::lock_guard lock(mutex_);
    if (requested_.load(std::memory_order_relaxed)) return false;
    node->next_ = head_;
    if (head_ != nullptr) head_->prev_ = node;
    head_ = node;
    node->listed_ = true;
    return true;
  }

  void Deregister(CallbackNode* node) {
    std::unique_lock lock(mutex_);
    if (node->listed_) {
      Unlink(node);
      return;
    }
    // A callback that destroys itself while it runs must not wait for itself.
    if (running_ == node && requester_ != std::this_thread::get_id())
      finished_.wait(lock, [&] { return running_ != node; });
  }

 private:
  void Unlink(CallbackNode* node) {
    if (node->prev_ != nullptr) node->prev_->next_ = node->next_;
    if (node->next_ != nullptr) node->next_->prev_ = node->prev_;
    if (head_ == node) head_ = node->next_;
    node->prev_ = node->next_ = nullptr;
    node->listed_ = false;
  }

  std::mutex mutex_;
  std::condition_variable finished_;
  std::atomic<bool> requested_{false};
  std::atomic<int> sources_{0};
  CallbackNode* head_ = nullptr;
  CallbackNode* running_ = nullptr;
  std::thread::id requester_;
};

bool Register(const std::shared_ptr<State>& state, CallbackNode* node) {
  return state->Register(node);
}

void Deregister(const std::shared_ptr<State>& state, CallbackNode* node) {
  state->Deregister(node);
}

}  // namespace stop_internal

bool StopToken::stop_requested() const noexcept { return state_ != nullptr && state_->Requested(); }

bool StopToken::stop_possible() const noexcept {
  return state_ != nullptr && (state_->Requested() || state_->HasSources());
}

StopSource::StopSource() : state_(std::make_shared<stop_internal::State>()) { state_->AddSource(); }

StopSource::StopSource(const StopSource& other) noexcept : state_(other.state_) {
  if (state_ != nullptr) state_->AddSource();
}

StopSource& StopSource::operator=(const StopSource& other) noexcept {
  if (this != &other) *this = StopSource(other);
  return *this;
}

StopSource& StopSource::operator=(StopSource&& other) noexcept {
  if (this == &other) return *this;
  if (state_ != nullptr) state_->DropSource();
  state_ = std::move(other.state_);
  return *this;
}

StopSource::~StopSource() {
  if (state_ != nullptr) state_->DropSource();
}

bool StopSource::stop_requested() const noexcept {
  return state_ != nullptr && state_->Requested();
}

bool StopSource::request_stop() noexcept { return state_ != nullptr && state_->RequestStop(); }

}  // namespace tarnwick

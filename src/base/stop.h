// A stop request shared between the code that asks for it and the work that should end:
// StopSource asks, StopToken is what long-running work checks or waits on, and StopCallback runs
// a function once when the stop comes. They behave as the standard's stop_source, stop_token and
// stop_callback, which some standard libraries lack, and keep their member names so either fits.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace tarnwick {

namespace stop_internal {

class State;

// One registered callback; linked into its state's list until it runs or is destroyed.
class CallbackNode {
 public:
  CallbackNode(const CallbackNode&) = delete;
  CallbackNode& operator=(const CallbackNode&) = delete;

  virtual void Invoke() noexcept = 0;

 protected:
  CallbackNode() = default;
  ~CallbackNode() = default;

 private:
  friend class State;
  CallbackNode* prev_ = nullptr;
  CallbackNode* next_ = nullptr;
  bool listed_ = false;
};

// Registers `node` unless the stop was already asked for; false means the caller runs it now.
bool Register(const std::shared_ptr<State>& state, CallbackNode* node);
// Unlinks `node`; when its callback is running on another thread, waits until it has returned.
void Deregister(const std::shared_ptr<State>& state, CallbackNode* node);

}  // namespace stop_internal

// NOLINTBEGIN(readability-identifier-naming): the standard's member names, so call sites read
// the same with either.

class StopToken {
 public:
  StopToken() noexcept = default;

  bool stop_requested() const noexcept;
  // False for a token of no source, or when every source went away without asking.
  bool stop_possible() const noexcept;

  friend bool operator==(const StopToken&, const StopToken&) = default;

 private:
  friend class StopSource;
  template <class Callback>
  friend class StopCallback;

  explicit StopToken(std::shared_ptr<stop_internal::State> state) : state_(std::move(state)) {}

  std::shared_ptr<stop_internal::State> state_;
};

class StopSource {
 public:
  StopSource();
  StopSource(const StopSource& other) noexcept;
  StopSource(StopSource&& other) noexcept = default;
  StopSource& operator=(const StopSource& other) noexcept;
  StopSource& operator=(StopSource&& other) noexcept;
  ~StopSource();

  StopToken get_token() const noexcept { return StopToken(state_); }
  bool stop_requested() const noexcept;
  bool stop_possible() const noexcept { return state_ != nullptr; }
  // Runs every registered callback on this thread; true only for the call that made the request.
  bool request_stop() noexcept;

 private:
  std::shared_ptr<stop_internal::State> state_;
};

// Runs `callback` once when the token's stop is asked for: on the asking thread, or at once on
// this one when the stop came before. The destructor unregisters it and, when it is running on
// another thread, waits for it to return.
template <class Callback>
class StopCallback final : private stop_internal::CallbackNode {
 public:
  template <class C>
  StopCallback(StopToken token, C&& callback)
      : callback_(std::forward<C>(callback)), state_(std::move(token.state_)) {
    if (state_ != nullptr && !stop_internal::Register(state_, this)) Invoke();
  }
  StopCallback(const StopCallback&) = delete;
  StopCallback& operator=(const StopCallback&) = delete;
  ~StopCallback() {
    if (state_ != nullptr) stop_internal::Deregister(state_, this);
  }

 private:
  void Invoke() noexcept override { callback_(); }

  Callback callback_;
  std::shared_ptr<stop_internal::State> state_;
};

template <class Callback>
StopCallback(StopToken, Callback) -> StopCallback<Callback>;

// NOLINTEND(readability-identifier-naming)

}  // namespace tarnwick

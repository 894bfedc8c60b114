#include "platform/win32.h"
// After windows.h, which it needs.
#include <shellapi.h>
//
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "desktop/tray.h"

namespace tarnwick::desktop {
namespace {

constexpr UINT kIconMessage = WM_APP + 1;
constexpr auto kDeadline = std::chrono::seconds(20);

// What the tray asked of the agent, in order.
class Recorder {
 public:
  TrayActions Actions() {
    return {[] { return std::string("zh"); }, [this] { Add("open"); },
            [this](std::string_view why) { Add("quit: " + std::string(why)); }};
  }
  // Waits (bounded) until `n` requests came in; returns them all.
  std::vector<std::string> WaitFor(size_t n) {
    std::unique_lock lock(mu_);
    changed_.wait_for(lock, kDeadline, [&] { return calls_.size() >= n; });
    return calls_;
  }

 private:
  void Add(std::string call) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
    changed_.notify_all();
  }
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<std::string> calls_;
};

// This process's tray window: test programs running side by side share one desktop, and each
// has its own.
HWND TrayWindow() {
  HWND window = nullptr;
  while ((window = ::FindWindowExW(nullptr, window, L"TarnwickAgentTray", nullptr)) != nullptr) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == ::GetCurrentProcessId()) return window;
  }
  return nullptr;
}

// The window behind the icon is hidden; its messages reach the agent through the actions, and
// the agent's stop (destroying the tray) removes it and ends its thread.
TEST(WindowsTray, ClicksAndWindowsRequestsReachTheAgent) {
  Recorder recorder;
  auto tray = ShowTray(recorder.Actions());
  ASSERT_TRUE(tray) << tray.error().message;
  ASSERT_NE(*tray, nullptr);
  const HWND window = TrayWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(::IsWindowVisible(window));

  // A double click selects the icon twice: one window opens.
  ::PostMessageW(window, kIconMessage, 0, MAKELPARAM(NIN_SELECT, 1));
  ::PostMessageW(window, kIconMessage, 0, MAKELPARAM(NIN_SELECT, 1));
  ::PostMessageW(window, kIconMessage, 0, MAKELPARAM(WM_MOUSEMOVE, 1));  // nothing
  // Posted in order, so once the close is seen the clicks have been handled.
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  ::PostMessageW(window, WM_ENDSESSION, FALSE, 0);  // the session goes on: nothing
  ::PostMessageW(window, WM_ENDSESSION, TRUE, 0);
  const auto calls = recorder.WaitFor(3);
  EXPECT_EQ(calls,
            (std::vector<std::string>{
                "open", "quit: Windows asked Tarnwick Local Agent to close, shutting down...",
                "quit: Windows is ending the session, shutting down Tarnwick Local Agent..."}));
  EXPECT_TRUE(::IsWindow(window)) << "a close request leaves the window to the agent's stop";

  tray->reset();
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_EQ(TrayWindow(), nullptr);
}

// Tray after tray: the window class is registered once per process.
TEST(WindowsTray, ShownAgainAfterItWasRemoved) {
  for (int i = 0; i < 2; ++i) {
    Recorder recorder;
    auto tray = ShowTray(recorder.Actions());
    ASSERT_TRUE(tray) << tray.error().message;
    EXPECT_NE(TrayWindow(), nullptr);
  }
  EXPECT_EQ(TrayWindow(), nullptr);
}

}  // namespace
}  // namespace tarnwick::desktop

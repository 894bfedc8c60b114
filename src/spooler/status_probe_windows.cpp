#include "spooler/status_probe.h"

#include <fmt/format.h>

#include <string>

#include "base/stop.h"
#include "platform/socket_wait.h"
#include "platform/stop_waker.h"
#include "platform/win32.h"
#include "spooler/escpos_status.h"
#include "spooler/tcp.h"

namespace tarnwick::spooler {
namespace {

using Clock = std::chrono::steady_clock;

enum class Wait { Ready, Over };

// Waits for `event` on the socket until the deadline; a stop (the waker) ends the wait too.
Wait WaitFor(platform::SocketHandle fd, platform::SocketEvent event, Clock::time_point deadline,
             platform::SocketHandle wake) {
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline) return Wait::Over;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    switch (platform::WaitForSocket(fd, event, static_cast<int>(left.count()), wake)) {
      case platform::SocketWait::Ready:
      case platform::SocketWait::Failed:  // the next call reports the fault
        return Wait::Ready;
      case platform::SocketWait::Woken:
        return Wait::Over;
      case platform::SocketWait::TimedOut:
        break;
    }
  }
}

bool Retry() {
  const int err = ::WSAGetLastError();
  return err == WSAEWOULDBLOCK || err == WSAEINTR;
}

PrinterStatus Canceled() { return {PrinterState::Unknown, "status check canceled"}; }

}  // namespace

PrinterStatus ProbePrinterStatus(std::string_view host, std::int64_t port,
                                 std::chrono::milliseconds deadline, StopToken stop) {
  const auto end = Clock::now() + deadline;
  auto conn = DialTCP(host, port, end, stop);
  if (stop.stop_requested()) return Canceled();
  if (!conn)
    return {PrinterState::Unreachable, "status connection failed: " + conn.error().message};
  const platform::SocketHandle fd = conn->Fd();
  const platform::StopWaker waker(stop);

  std::size_t sent = 0;
  while (sent < kRealtimeStatusRequests.size()) {
    if (WaitFor(fd, platform::SocketEvent::Write, end, waker.Fd()) == Wait::Over) break;
    const int n = ::send(fd, kRealtimeStatusRequests.data() + sent,
                         static_cast<int>(kRealtimeStatusRequests.size() - sent), 0);
    if (n == SOCKET_ERROR && Retry()) continue;
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }

  char got[kRealtimeStatusAnswers] = {};
  std::size_t have = 0;
  bool closed = false;
  while (sent == kRealtimeStatusRequests.size() && have < kRealtimeStatusAnswers) {
    if (WaitFor(fd, platform::SocketEvent::Read, end, waker.Fd()) == Wait::Over) break;
    const int n = ::recv(fd, got + have, static_cast<int>(sizeof got - have), 0);
    if (n == SOCKET_ERROR && Retry()) continue;
    if (n <= 0) {
      closed = true;
      break;
    }
    have += static_cast<std::size_t>(n);
  }
  if (stop.stop_requested()) return Canceled();

  RealtimeAnswers answers;
  if (have > 0) answers.printer = static_cast<std::uint8_t>(got[0]);
  if (have > 1) answers.offline_cause = static_cast<std::uint8_t>(got[1]);
  if (have > 2) answers.paper = static_cast<std::uint8_t>(got[2]);
  PrinterStatus status = DecodeRealtimeStatus(answers);
  if (status.state == PrinterState::Unknown && have == 0) {
    if (sent < kRealtimeStatusRequests.size()) {
      status.detail = "status request could not be sent";
    } else if (closed) {
      status.detail = "printer closed the status connection without an answer";
    } else {
      status.detail = fmt::format("no status answer within {}ms", deadline.count());
    }
  }
  return status;
}

}  // namespace tarnwick::spooler

/*
 * Asks a network printer for its state over one TCP connection: connect, send the whole status
 * request, collect the fixed number of answer bytes, then hand what arrived to StatusOfExchange.
 * One end time covers all three steps, so a slow connect leaves less time for the answers. A stop
 * request also ends the waits, and the stop token is read afterwards to tell a cancel from a
 * timeout.
 */
#include "printer_status/status_probe.h"

#include <string>

#include "base/stop.h"
#include "platform/socket_wait.h"
#include "platform/stop_waker.h"
#include "platform/win32.h"
#include "printer_status/escpos_status.h"
#include "spooler/tcp.h"

namespace tarnwick::printer_status {
namespace {

using Clock = std::chrono::steady_clock;

// Ready means the socket call is worth making, not that it will succeed; Over covers both timeout
// and stop.
enum class Wait { Ready, Over };

// Waits for `event` on the socket until the deadline; a stop (the waker) ends the wait too.
Wait WaitFor(platform::SocketHandle fd, platform::SocketEvent event, Clock::time_point deadline,
             platform::SocketHandle wake) {
  switch (platform::WaitForSocketUntil(fd, event, deadline, wake)) {
    case platform::SocketWait::Ready:
    case platform::SocketWait::Failed:  // the next call reports the fault
      return Wait::Ready;
    case platform::SocketWait::Woken:
    case platform::SocketWait::TimedOut:
      break;
  }
  return Wait::Over;
}

// Must directly follow the failed socket call, because another Winsock call may replace the
// thread's last error.
bool Retry() {
  const int err = ::WSAGetLastError();
  return err == WSAEWOULDBLOCK || err == WSAEINTR;
}

PrinterStatus Canceled() { return {PrinterState::Unknown, "status check canceled"}; }

}  // namespace

PrinterStatus ProbePrinterStatus(std::string_view host, std::int64_t port,
                                 std::chrono::milliseconds deadline, StopToken stop) {
  const auto end = Clock::now() + deadline;
  auto conn = spooler::DialTCP(host, port, end, stop);
  // Tested before the connection result, so a dial cut short by a stop reads as canceled, not as
  // unreachable.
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
    // A send may take only part of the request; the next round resumes at this offset.
    sent += static_cast<std::size_t>(n);
  }

  char got[kRealtimeStatusAnswers] = {};
  std::size_t have = 0;
  bool closed = false;
  // Answers are read only after a complete request; otherwise `have` stays 0.
  while (sent == kRealtimeStatusRequests.size() && have < kRealtimeStatusAnswers) {
    if (WaitFor(fd, platform::SocketEvent::Read, end, waker.Fd()) == Wait::Over) break;
    const int n = ::recv(fd, got + have, static_cast<int>(sizeof got - have), 0);
    if (n == SOCKET_ERROR && Retry()) continue;
    // An orderly close (0) and a hard receive error both count as closed; bytes already received
    // are kept.
    if (n <= 0) {
      closed = true;
      break;
    }
    have += static_cast<std::size_t>(n);
  }
  if (stop.stop_requested()) return Canceled();

  // Covers only the bytes received, and points into `got`, which outlives the call below.
  const std::span<const std::uint8_t> answered(reinterpret_cast<const std::uint8_t*>(got), have);
  return StatusOfExchange({answered, sent == kRealtimeStatusRequests.size(), closed}, deadline);
}

}  // namespace tarnwick::printer_status

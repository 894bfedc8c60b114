/*
 * Performs one status exchange with a network printer over its own TCP connection: dial, send the
 * requests, collect the answers, then let StatusOfExchange judge what arrived. The single end time
 * bounds each wait, and a stop request shuts the socket down to wake them.
 */
#include "printer_status/status_probe.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/stop.h"
#include "platform/socket_wait.h"
#include "printer_status/escpos_status.h"
#include "spooler/tcp.h"

namespace tarnwick::printer_status {
namespace {

using Clock = std::chrono::steady_clock;

// Whether the deadline passed before the socket turned ready for `event`. A stop shuts the socket
// down, which ends this wait as a hang-up.
bool TimedOut(int fd, platform::SocketEvent event, Clock::time_point deadline) {
  return platform::WaitForSocketUntil(fd, event, deadline) == platform::SocketWait::TimedOut;
}

PrinterStatus Canceled() { return {PrinterState::Unknown, "status check canceled"}; }

}  // namespace

PrinterStatus ProbePrinterStatus(std::string_view host, std::int64_t port,
                                 std::chrono::milliseconds deadline, StopToken stop) {
  // Fixed before the dial, so a connect that takes 400 of 500 ms leaves 100 ms for the rest.
  const auto end = Clock::now() + deadline;
  auto conn = spooler::DialTCP(host, port, end, stop);
  // Tested before conn, since a dial ended by the stop would otherwise be reported as Unreachable.
  if (stop.stop_requested()) return Canceled();
  if (!conn)
    return {PrinterState::Unreachable, "status connection failed: " + conn.error().message};
  // on_stop is declared after conn and so is destroyed before it, while the descriptor is still
  // open.
  const int fd = conn->Fd();
  // Shutting the socket down wakes a wait in progress; the descriptor stays ours until the end.
  const StopCallback on_stop(stop, [fd] { ::shutdown(fd, SHUT_RDWR); });

  std::size_t sent = 0;
  while (sent < kRealtimeStatusRequests.size()) {
    if (TimedOut(fd, platform::SocketEvent::Write, end)) break;
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // could end the process.
    const auto n = ::send(fd, kRealtimeStatusRequests.data() + sent,
                          kRealtimeStatusRequests.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }

  std::uint8_t got[kRealtimeStatusAnswers] = {};
  std::size_t have = 0;
  bool closed = false;
  // Skipped unless every request byte was sent.
  while (sent == kRealtimeStatusRequests.size() && have < kRealtimeStatusAnswers) {
    if (TimedOut(fd, platform::SocketEvent::Read, end)) break;
    const auto n = ::recv(fd, got + have, sizeof got - have, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // Zero means the printer closed its side; a hard read error is treated the same way.
    if (n <= 0) {
      closed = true;
      break;
    }
    have += static_cast<std::size_t>(n);
  }
  // The shutdown on stop makes recv return 0, which looks like a close by the printer, so the stop
  // is tested first.
  if (stop.stop_requested()) return Canceled();

  // Holds only the bytes received, so missing answers are not mistaken for the zeros in got.
  const std::span<const std::uint8_t> answered(got, have);
  return StatusOfExchange({answered, sent == kRealtimeStatusRequests.size(), closed}, deadline);
}

}  // namespace tarnwick::printer_status

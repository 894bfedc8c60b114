// A network receipt printer on 127.0.0.1 for tests that answers ESC/POS real-time status requests
// (DLE EOT 1, 2, 4) with the bytes it is set to, as a real one does on any connection. A
// connection that carries only status requests is a status check; every other one is a job, its
// bytes kept whole. Connections are served one at a time, as on most receipt printers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/thread.h"
#include "testing/loopback.h"
#include "testing/wait.h"

namespace tarnwick::testing {

// The bytes answered to DLE EOT 1, 2 and 4; nothing: that request is not answered.
struct StatusAnswers {
  std::optional<std::uint8_t> printer;
  std::optional<std::uint8_t> offline_cause;
  std::optional<std::uint8_t> paper;
};

// Patterns as printers send them: a stopped printer also reports itself offline (0x08 of
// DLE EOT 1), and one without paper also reports the roll near its end.
inline constexpr StatusAnswers kStatusReady{0x16, 0x12, 0x12};
inline constexpr StatusAnswers kStatusPaperOut{0x1e, 0x32, 0x7e};
inline constexpr StatusAnswers kStatusCoverOpen{0x1e, 0x16, 0x12};
inline constexpr StatusAnswers kStatusNearEnd{0x16, 0x12, 0x1e};
inline constexpr StatusAnswers kStatusOffline{0x1e, 0x12, 0x12};
inline constexpr StatusAnswers kStatusError{0x1e, 0x52, 0x12};
inline constexpr StatusAnswers kStatusSilent{};

class StatusPrinter {
 public:
  explicit StatusPrinter(StatusAnswers answers = kStatusReady);
  ~StatusPrinter();
  StatusPrinter(const StatusPrinter&) = delete;
  StatusPrinter& operator=(const StatusPrinter&) = delete;

  // 0 when no socket could be opened.
  int Port() const { return listener_.Port(); }

  // Takes effect from the next request.
  void SetAnswers(StatusAnswers answers);
  // A pause before each answer byte, so the answers arrive in separate reads.
  void SetAnswerDelay(std::chrono::milliseconds delay);

  // The jobs received completely so far, in arrival order.
  std::vector<std::string> Jobs() const;
  bool WaitForJobs(std::size_t count, std::chrono::milliseconds limit = kLimit) const;
  // Status checks finished so far (the client closed the connection).
  std::size_t StatusChecks() const;
  bool WaitForStatusChecks(std::size_t count, std::chrono::milliseconds limit = kLimit) const;
  // One letter per finished connection in order: 's' a status check, 'j' a job.
  std::string History() const;

 private:
  void Serve(const StopToken& stop);
  // Answers the complete requests in `bytes` from `scanned` on; false once a byte is no request.
  bool Answer(SocketHandle conn, const std::string& bytes, std::size_t& scanned, bool only_requests,
              const StopToken& stop);

  Listener listener_{16};
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  StatusAnswers answers_;
  std::chrono::milliseconds delay_{0};
  std::vector<std::string> jobs_;
  std::size_t checks_ = 0;
  std::string history_;
  Thread thread_;  // last: stopped and joined before the rest goes
};

}  // namespace tarnwick::testing

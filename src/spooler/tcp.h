// Raw printing over TCP (usually port 9100 of a receipt printer), and the TCP dialer it shares
// with the LAN scan. Error texts follow the "dial tcp 127.0.0.1:1: connect: connection refused"
// form so the message reads the same whatever the output.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/stop.h"
#include "platform/socket_handle.h"
#include "spooler/receipt.h"
#include "spooler/spooler.h"

namespace tarnwick::spooler {

// Connect time-out and whole-write deadline of a TCP print.
inline constexpr std::chrono::milliseconds kTCPTimeout{8000};
inline constexpr std::int64_t kDefaultRawPort = 9100;

// "[host]:port" when the host holds a ":" (taken for a bare IPv6 address), else "host:port".
std::string DialAddress(std::string_view host, std::int64_t port);

// An open socket, closed when the object goes.
class Socket {
 public:
  explicit Socket(platform::SocketHandle fd = platform::kNoSocket) : fd_(fd) {}
  Socket(Socket&& other) noexcept : fd_(other.Release()) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket();

  platform::SocketHandle Fd() const { return fd_; }
  // "local->peer" addresses of the connection; "?" when the system cannot tell.
  std::string Ends() const;
  // Writes all of `data` before `deadline`; `sent` counts what went out. Fails with the reason
  // alone: "i/o timeout" (Timeout) past the deadline, "write: ..." (Io) when the connection fails.
  Result<void> SendAll(std::string_view data, std::chrono::steady_clock::time_point deadline,
                       std::size_t& sent);
  platform::SocketHandle Release() {
    const platform::SocketHandle fd = fd_;
    fd_ = platform::kNoSocket;
    return fd;
  }

 private:
  platform::SocketHandle fd_;
};

// Opens a non-blocking TCP connection to host:port. Names are resolved, and every address tried,
// before `deadline`; a fired `stop` ends the attempt with "operation was canceled".
Result<Socket> DialTCP(std::string_view host, std::int64_t port,
                       std::chrono::steady_clock::time_point deadline, StopToken stop = {});

class TCPSpooler final : public Spooler {
 public:
  // `receipt`: how documents are drawn (tests give their own faces and logos).
  TCPSpooler(std::string host, std::int64_t port, std::chrono::milliseconds timeout,
             ReceiptLayout receipt = {});

  // "TCP 192.168.1.50:9100".
  std::string Name() const override;
  // The printer at host:port.
  PrinterTarget Target() const override;
  // Prints the job's bytes, or without them its document as a picture ticket: connects within
  // the time-out, then writes the whole payload before one deadline (connect time + time-out).
  // Nothing is read from the printer. A write past the deadline fails as a Timeout, a refused
  // one as Io.
  PrintOutcome Print(const PrintJob& job) override;

  std::chrono::milliseconds Timeout() const { return timeout_; }

 private:
  Result<void> WriteRaw(std::string_view payload) const;

  std::string host_;
  std::int64_t port_;
  std::chrono::milliseconds timeout_;
  ReceiptLayout receipt_;
};

// A port below 1 becomes 9100. The time-out is 8 seconds; tests pass a shorter one.
std::unique_ptr<TCPSpooler> NewTCPSpooler(std::string host, std::int64_t port,
                                          std::chrono::milliseconds timeout = kTCPTimeout,
                                          ReceiptLayout receipt = {});

}  // namespace tarnwick::spooler

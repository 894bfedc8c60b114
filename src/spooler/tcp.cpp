#include "spooler/tcp.h"

#include <fmt/format.h>

#include <utility>

namespace tarnwick::spooler {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

std::string DialAddress(std::string_view host, std::int64_t port) {
  if (host.find(':') != std::string_view::npos) return fmt::format("[{}]:{}", host, port);
  return fmt::format("{}:{}", host, port);
}

TCPSpooler::TCPSpooler(std::string host, std::int64_t port, std::chrono::milliseconds timeout)
    : host_(std::move(host)), port_(port), timeout_(timeout) {}

std::string TCPSpooler::Name() const { return fmt::format("TCP {}:{}", host_, port_); }

Result<void> TCPSpooler::WriteRaw(std::string_view /*job_name*/, std::string_view payload) {
  const std::string address = DialAddress(host_, port_);
  auto conn = DialTCP(host_, port_, Clock::now() + timeout_);
  if (!conn) return Wrap(fmt::format("connect {} failed: ", address), conn.error());

  // Taken now: after a reset the peer's address can no longer be asked for.
  const std::string ends = conn->Ends();
  std::size_t written = 0;
  auto sent = conn->SendAll(payload, Clock::now() + timeout_, written);
  if (!sent) {
    return Fail(sent.error().kind,
                fmt::format("write to {} failed after {}/{} bytes: write tcp {}: {}", address,
                            written, payload.size(), ends, sent.error().message));
  }
  return {};
}

PrintOutcome TCPSpooler::Print(const PrintJob& job) {
  std::string payload = job.Bytes();
  Result<void> written = WriteRaw(job.name, payload);
  return BytesOutcome(std::move(written), std::move(payload));
}

std::unique_ptr<TCPSpooler> NewTCPSpooler(std::string host, std::int64_t port,
                                          std::chrono::milliseconds timeout) {
  return std::make_unique<TCPSpooler>(std::move(host), port < 1 ? kDefaultRawPort : port, timeout);
}

}  // namespace tarnwick::spooler

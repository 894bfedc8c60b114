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

TCPSpooler::TCPSpooler(std::string host, std::int64_t port, std::chrono::milliseconds timeout,
                       ReceiptLayout receipt)
    : host_(std::move(host)), port_(port), timeout_(timeout), receipt_(std::move(receipt)) {}

std::string TCPSpooler::Name() const { return fmt::format("TCP {}:{}", host_, port_); }

PrinterTarget TCPSpooler::Target() const {
  return {.kind = PrinterTarget::Kind::NetworkPrinter, .host = host_, .port = port_, .queue = {}};
}

Result<void> TCPSpooler::WriteRaw(std::string_view payload) const {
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
  return PrintReceipt(job, receipt_, [&](std::string_view payload) { return WriteRaw(payload); });
}

std::unique_ptr<TCPSpooler> NewTCPSpooler(std::string host, std::int64_t port,
                                          std::chrono::milliseconds timeout,
                                          ReceiptLayout receipt) {
  return std::make_unique<TCPSpooler>(std::move(host), port < 1 ? kDefaultRawPort : port, timeout,
                                      std::move(receipt));
}

}  // namespace tarnwick::spooler

// ESC/POS real-time status (DLE EOT n): n = 1 printer status, 2 offline cause, 4 roll paper
// sensor. Every status byte has the fixed pattern 0xx1xx10 (bits 7..0).
#include "printer_status/escpos_status.h"

#include <fmt/format.h>

namespace tarnwick::printer_status {
namespace {

constexpr std::uint8_t kFixedMask = 0x93;  // bits 0, 1, 4 and 7
constexpr std::uint8_t kFixedBits = 0x12;  // bits 1 and 4 set, 0 and 7 clear
constexpr std::uint8_t kOffline = 0x08;    // DLE EOT 1 bit 3
constexpr std::uint8_t kCoverOpen = 0x04;  // DLE EOT 2 bit 2
constexpr std::uint8_t kPaperStop = 0x20;  // DLE EOT 2 bit 5: stopped by paper end
constexpr std::uint8_t kError = 0x40;      // DLE EOT 2 bit 6
constexpr std::uint8_t kNearEnd = 0x0c;    // DLE EOT 4 bits 2 and 3
constexpr std::uint8_t kPaperEnd = 0x60;   // DLE EOT 4 bits 5 and 6

// The bits of a valid answer, 0 for a missing or invalid one.
std::uint8_t ValidBits(const std::optional<std::uint8_t>& b) {
  return b && IsStatusByte(*b) ? *b : 0;
}

std::string InvalidText(const RealtimeAnswers& a) {
  std::string bytes;
  for (const auto& b : {a.printer, a.offline_cause, a.paper}) {
    if (!b) continue;
    if (!bytes.empty()) bytes += ' ';
    bytes += fmt::format("{:02x}", *b);
  }
  return bytes.empty() ? "no status answer" : "no valid status answer (got " + bytes + ")";
}

}  // namespace

bool IsStatusByte(std::uint8_t b) { return (b & kFixedMask) == kFixedBits; }

PrinterStatus DecodeRealtimeStatus(const RealtimeAnswers& answers) {
  const bool any_valid =
      ValidBits(answers.printer) || ValidBits(answers.offline_cause) || ValidBits(answers.paper);
  if (!any_valid) return {PrinterState::Unknown, InvalidText(answers)};
  const std::uint8_t printer = ValidBits(answers.printer);
  const std::uint8_t cause = ValidBits(answers.offline_cause);
  const std::uint8_t paper = ValidBits(answers.paper);
  if (cause & kCoverOpen) return {PrinterState::CoverOpen, "cover open"};
  if ((cause & kPaperStop) || (paper & kPaperEnd)) return {PrinterState::PaperOut, "paper out"};
  if (cause & kError) return {PrinterState::Error, "error"};
  if (printer & kOffline) return {PrinterState::Offline, "offline"};
  if (paper & kNearEnd) return {PrinterState::PaperNearEnd, "paper near end"};
  return {PrinterState::Ready, "ready"};
}

PrinterStatus StatusOfExchange(const RealtimeExchange& exchange,
                               std::chrono::milliseconds deadline) {
  const auto& got = exchange.got;
  RealtimeAnswers answers;
  if (got.size() > 0) answers.printer = got[0];
  if (got.size() > 1) answers.offline_cause = got[1];
  if (got.size() > 2) answers.paper = got[2];
  PrinterStatus status = DecodeRealtimeStatus(answers);
  if (status.state == PrinterState::Unknown && got.empty()) {
    if (!exchange.sent_all) {
      status.detail = "status request could not be sent";
    } else if (exchange.closed) {
      status.detail = "printer closed the status connection without an answer";
    } else {
      status.detail = fmt::format("no status answer within {}ms", deadline.count());
    }
  }
  return status;
}

}  // namespace tarnwick::printer_status

#include "escpos/escpos.h"

#include <algorithm>
#include <ctime>
#include <optional>

#include "base/base64.h"
#include "base/text.h"
#include "base/utf8.h"
#include "escpos/code_pages.h"
#include "escpos/commands.h"
#include "escpos/raster.h"
#include "escpos/text_picture.h"
#include "platform/platform.h"

namespace tarnwick::escpos {
namespace {

// A preview line holding this anywhere stands for a cut and is not printed.
constexpr std::string_view kCutMarker = "[--- CUT ---]";
constexpr std::size_t kRuleWidth = 42;

bool HasCutMarker(std::string_view line) { return line.find(kCutMarker) != std::string::npos; }

// The line's UTF-8 text in the page's bytes, or none when the page lacks one of its characters.
// Bytes that are not UTF-8 print as '?': no font could draw them either.
std::optional<std::string> EncodeLine(std::string_view line, CodePage page) {
  std::string out;
  out.reserve(line.size());
  std::size_t pos = 0;
  while (pos < line.size()) {
    const auto byte = static_cast<unsigned char>(line[pos]);
    if (byte < 0x80) {
      out += line[pos++];
      continue;
    }
    const char32_t c = utf8::Next(line, pos);
    if (c == utf8::kReplacement) {
      out += '?';
      continue;
    }
    const std::optional<char> encoded = FindChar(page, c);
    if (!encoded) return std::nullopt;
    out += *encoded;
  }
  return out;
}

}  // namespace

std::string BuildTicket(const std::vector<std::string>& lines, std::string_view codepage,
                        const CellGlyphs& glyphs, int dots_wide) {
  std::string out(kEscInit);
  const std::string name = text::ToLowerASCII(text::TrimSpace(codepage));
  std::optional<CodePage> page;
  if (name == "cp858") {
    out += kCodeTablePC858;
    page = CodePage::PC858;
  } else if (name == "cp1252") {
    out += kCodeTableWPC1252;
    page = CodePage::WPC1252;
  }
  for (const std::string& line : lines) {
    if (HasCutMarker(line)) {
      AppendFeedAndCut(out);
      continue;
    }
    // The printer reads single bytes of the table it was told to use; with no table selected the
    // text goes out as received.
    if (!page) {
      out += line;
    } else if (std::optional<std::string> encoded = EncodeLine(line, *page)) {
      out += *encoded;
    } else {
      // The picture holds its own line pitch, so no line feed follows it.
      out += RasterBands(DrawTextLine(line, dots_wide, glyphs));
      continue;
    }
    out += kLineFeed;
  }
  // A ticket that ends on a cut mark is cut already.
  if (lines.empty() || !HasCutMarker(lines.back())) AppendFeedAndCut(out);
  return out;
}

namespace {

std::string LocalTimeNow() {
  const std::tm local = platform::LocalTime(std::time(nullptr));
  char buf[32];
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(buf, n);
}

}  // namespace

void AppendTicketStart(std::string& out) { out += kEscInit; }

void AppendFeedAndCut(std::string& out) {
  out.append(3, kLineFeed);
  out += kFeedCut;
}

std::optional<std::string> DecodePayload(std::string_view payload_base64) {
  const std::string_view payload = text::TrimSpace(payload_base64);
  if (payload.empty()) return std::nullopt;
  auto bytes = base64::Decode(payload, base64::Alphabet::Standard, base64::Padding::Required);
  if (!bytes || bytes->empty()) return std::nullopt;
  return std::move(*bytes);
}

bool LinesPrintSomething(const std::vector<std::string>& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return !text::IsBlank(line) && !HasCutMarker(line);
  });
}

std::string DecodeOrBuild(std::string_view payload_base64, const std::vector<std::string>& lines,
                          std::string_view codepage, const CellGlyphs& glyphs, int dots_wide) {
  if (std::optional<std::string> bytes = DecodePayload(payload_base64)) return std::move(*bytes);
  return BuildTicket(lines, codepage, glyphs, dots_wide);
}

std::string BuildLocalTestTicket(std::string_view target_name, std::string_view device_uid,
                                 std::string_view local_time) {
  const std::string double_rule = std::string(kRuleWidth, '=') + kLineFeed;
  const std::string single_rule = std::string(kRuleWidth, '-') + kLineFeed;
  std::string out;
  out += kEscInit;
  out += kCodeTablePC858;
  out += kAlignCenter;
  out += kBoldOn;
  out += kSizeDouble;
  out += "TARNWICK AGENT\n";
  out += kSizeNormal;
  out += "LOCAL HARDWARE TEST OK\n";
  out += kBoldOff;
  out += kAlignLeft;
  out += double_rule;
  // Labels padded to seven characters so the colons line up.
  out += "Target : ";
  out += target_name;
  out += kLineFeed;
  out += "UID    : ";
  out += device_uid;
  out += kLineFeed;
  out += "Time   : ";
  out += local_time;
  out += kLineFeed;
  out += single_rule;
  out += "If you can read this receipt cleanly,\n";
  out += "your thermal printer connection is ready\n";
  out += "for hands-free WooCommerce auto-printing!\n";
  out += double_rule;
  out += kAlignCenter;
  out += kVendorURL;
  out.append(4, kLineFeed);
  out += kFeedCut;
  return out;
}

std::string BuildLocalTestTicket(std::string_view target_name, std::string_view device_uid) {
  return BuildLocalTestTicket(target_name, device_uid, LocalTimeNow());
}

}  // namespace tarnwick::escpos

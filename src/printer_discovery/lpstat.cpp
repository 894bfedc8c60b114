#include "printer_discovery/lpstat.h"

#include <chrono>
#include <unordered_set>

#include "base/text.h"
#include "base/utf8.h"
#include "printer_discovery/printers.h"

namespace tarnwick::printer_discovery {
namespace {

constexpr std::chrono::milliseconds kLpstatTimeout{4000};
constexpr std::string_view kDiagnosticPrefix = "lpstat:";

// White space as TrimSpace knows it, so fields split at the same runes the trimming removes.
bool IsSpaceAt(std::string_view s, std::size_t pos, std::size_t& next) {
  next = pos;
  const auto c = static_cast<unsigned char>(s[pos]);
  if (c < 0x80) {
    next = pos + 1;
    return c == ' ' || (c >= '\t' && c <= '\r');
  }
  utf8::Next(s, next);
  return text::IsBlank(s.substr(pos, next - pos));
}

// The first white-space-separated field, and whether another field follows it. `line` is trimmed.
std::string_view FirstOfSeveralFields(std::string_view line, bool& more) {
  for (std::size_t pos = 0, next = 0; pos < line.size(); pos = next) {
    if (IsSpaceAt(line, pos, next)) {
      more = true;  // trimmed: something follows the space run
      return line.substr(0, pos);
    }
  }
  more = false;
  return line;
}

bool StartsWithIgnoringCase(std::string_view s, std::string_view lower_prefix) {
  if (s.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (c != lower_prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> ParseLpstatPrinters(std::string_view output) {
  std::vector<std::string> names;
  std::unordered_set<std::string_view> seen;
  while (!output.empty()) {
    const std::size_t lf = output.find('\n');
    std::string_view line = output.substr(0, lf);
    output.remove_prefix(lf == std::string_view::npos ? output.size() : lf + 1);

    line = text::TrimSpace(line);
    if (line.empty() || StartsWithIgnoringCase(line, kDiagnosticPrefix)) continue;
    bool more = false;
    const std::string_view name = FirstOfSeveralFields(line, more);
    if (!more) continue;
    if (seen.insert(name).second) names.emplace_back(name);
  }
  return names;
}

std::optional<std::vector<std::string>> ListLpstatPrinters(process::Runner& runner) {
  const process::Outcome outcome =
      runner.Run(process::Command{"lpstat", {"-a"}, "", kLpstatTimeout});
  return PrinterList(outcome.status.has_value(), ParseLpstatPrinters(outcome.output));
}

}  // namespace tarnwick::printer_discovery

#include "config/field_limits.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/text.h"

namespace tarnwick::config {
namespace {

bool HasControlCharacter(std::string_view s) {
  for (const char c : s) {
    // Where char is signed, the bytes of multi-byte runes are negative and would compare as below
    // 0x20 without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

bool IsHostNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// Labels of letters, digits, '-' and '_' between dots, at most 63 bytes each; one trailing dot
// (a fully qualified name) is allowed. Dotted numbers are names of this form too.
bool IsHostName(std::string_view host) {
  if (host.ends_with('.')) host.remove_suffix(1);
  if (host.empty()) return false;
  std::size_t label = 0;
  for (const char c : host) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
    } else if (!IsHostNameChar(c) || ++label > 63) {
      return false;
    }
  }
  return label > 0;
}

// Hex groups with at least two colons, an embedded IPv4 tail allowed; no brackets or zone.
bool IsIPv6Literal(std::string_view host) {
  if (std::count(host.begin(), host.end(), ':') < 2) return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
           c == '.';
  });
}

std::optional<FieldProblem> CheckField(std::string_view key, std::string_view name,
                                       std::string_view value, std::size_t max_bytes) {
  const std::string_view trimmed = text::TrimSpace(value);
  if (trimmed.size() > max_bytes) {
    return FieldProblem{.key = key,
                        .kind = FieldProblem::Kind::TooLong,
                        .limit = max_bytes,
                        .message = std::string(name) + " is too long (at most " +
                                   std::to_string(max_bytes) + " bytes)"};
  }
  if (HasControlCharacter(trimmed)) {
    return FieldProblem{
        .key = key,
        .kind = FieldProblem::Kind::ControlCharacter,
        .message = std::string(name) + " contains a control character (such as a line break)"};
  }
  return std::nullopt;
}

}  // namespace

bool IsPrinterAddress(std::string_view host) { return IsHostName(host) || IsIPv6Literal(host); }

std::optional<FieldProblem> FindBadTextField(const Config& c) {
  const struct {
    std::string_view key;
    std::string_view name;
    const std::string& value;
    std::size_t max_bytes;
  } fields[] = {
      {"store_url", "store URL", c.store_url, kMaxStoreURLBytes},
      {"auth_token", "store token", c.auth_token, kMaxAuthTokenBytes},
      {"lan_host", "printer host", c.lan_host, kMaxLANHostBytes},
      {"windows_printer_name", "printer queue name", c.windows_printer_name, kMaxPrinterNameBytes},
  };
  for (const auto& f : fields) {
    if (auto problem = CheckField(f.key, f.name, f.value, f.max_bytes)) return problem;
  }
  // An empty host is a printer not set up yet, which the status says; a wrong one is refused.
  const std::string_view host = text::TrimSpace(c.lan_host);
  if (!host.empty() && !IsPrinterAddress(host)) {
    return FieldProblem{.key = "lan_host",
                        .kind = FieldProblem::Kind::NotAnAddress,
                        .message = "printer host is not an IP address or host name"};
  }
  return std::nullopt;
}

Result<void> CheckTextFields(const Config& c) {
  if (auto problem = FindBadTextField(c)) return Fail(ErrorKind::Invalid, problem->message);
  return {};
}

}  // namespace tarnwick::config

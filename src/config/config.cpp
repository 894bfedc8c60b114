#include "config/config.h"

#include <array>
#include <vector>

#include "base/platform.h"
#include "base/text.h"

namespace tarnwick::config {
namespace {

constexpr std::int64_t kDefaultLANPort = 9100;
constexpr std::int64_t kDefaultPollIntervalSec = 5;
constexpr std::int64_t kMinPollIntervalSec = 2;
constexpr std::int64_t kMaxPollIntervalSec = 60;
constexpr std::size_t kMaxUIDHostPart = 16;

constexpr std::array<std::string_view, 4> kOutputModes = {"lan_9100", "windows_gdi", "windows_raw",
                                                          "preview_only"};
// Each is removed at most once, in this order; users paste tokens copied from headers.
constexpr std::array<std::string_view, 4> kTokenPrefixes = {"Bearer ", "bearer ",
                                                            "Token:", "token:"};

}  // namespace

bool Config::IsConfigured() const { return !text::IsBlank(StoreURL) && !text::IsBlank(AuthToken); }

Config Default() {
  Config c;
  std::string host = platform::HostName();
  if (text::IsBlank(host)) host = "pos";
  c.DeviceUID = "agent-" + sanitizeUID(host) + "-" + randomHex(4);
  return c;
}

Config sanitize(Config c) {
  c.StoreURL = std::string(text::TrimRight(text::TrimSpace(c.StoreURL), "/"));

  c.AuthToken = text::Trim(c.AuthToken);
  for (const std::string_view prefix : kTokenPrefixes) {
    if (std::string_view(c.AuthToken).starts_with(prefix))
      c.AuthToken = text::Trim(std::string_view(c.AuthToken).substr(prefix.size()));
  }

  c.DeviceUID = text::Trim(c.DeviceUID);
  if (c.DeviceUID.empty()) c.DeviceUID = "agent-" + randomHex(4);

  bool known_mode = false;
  for (const std::string_view mode : kOutputModes) known_mode = known_mode || c.OutputMode == mode;
  if (!known_mode) c.OutputMode = "lan_9100";

  c.LANHost = text::Trim(c.LANHost);
  if (c.LANPort < 1 || c.LANPort > 65535) c.LANPort = kDefaultLANPort;
  c.WindowsPrinterName = text::Trim(c.WindowsPrinterName);

  if (c.PollIntervalSec < kMinPollIntervalSec) c.PollIntervalSec = kDefaultPollIntervalSec;
  if (c.PollIntervalSec > kMaxPollIntervalSec) c.PollIntervalSec = kMaxPollIntervalSec;

  if (c.UILang != "zh") c.UILang = "en";
  return c;
}

std::string sanitizeUID(std::string_view text) {
  std::string out;
  for (const char raw : text) {
    const char c = (raw >= 'A' && raw <= 'Z') ? static_cast<char>(raw - 'A' + 'a') : raw;
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') out.push_back(c);
  }
  if (out.empty()) return "pos";
  if (out.size() > kMaxUIDHostPart) out.resize(kMaxUIDHostPart);
  return out;
}

std::string randomHex(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  if (!platform::RandomBytes(bytes)) return "0000";
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (const std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

}  // namespace tarnwick::config

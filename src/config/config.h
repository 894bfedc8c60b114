// The agent's settings record and its file form. Every stored value has passed `sanitize`.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "base/json.h"

namespace tarnwick::config {

struct Config {
  std::string StoreURL;
  std::string AuthToken;
  std::string DeviceUID;
  std::string OutputMode = "lan_9100";
  std::string LANHost;
  std::int64_t LANPort = 9100;
  std::string WindowsPrinterName;
  std::int64_t PollIntervalSec = 5;
  bool Autostart = false;
  std::string UILang = "en";

  // True when both the store URL and the token, trimmed, are non-empty.
  bool IsConfigured() const;

  bool operator==(const Config&) const = default;
};

inline constexpr auto jsonFields(std::type_identity<Config>) {
  using json::field;
  return std::tuple{field("store_url", &Config::StoreURL),
                    field("auth_token", &Config::AuthToken),
                    field("device_uid", &Config::DeviceUID),
                    field("output_mode", &Config::OutputMode),
                    field("lan_host", &Config::LANHost),
                    field("lan_port", &Config::LANPort),
                    field("windows_printer_name", &Config::WindowsPrinterName),
                    field("poll_interval_sec", &Config::PollIntervalSec),
                    field("autostart", &Config::Autostart),
                    field("ui_lang", &Config::UILang)};
}

}  // namespace tarnwick::config

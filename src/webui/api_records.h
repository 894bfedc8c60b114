// The records the local API reads and writes: the settings as the page may see them (the bearer
// token reduced to a flag) and the bodies of a settings save and a pairing request.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "base/json.h"
#include "config/config.h"

namespace tarnwick::webui {

struct safeConfigDTO {
  std::string StoreURL;
  bool HasToken = false;
  std::string DeviceUID;
  std::string OutputMode;
  std::string LANHost;
  std::int64_t LANPort = 0;
  std::string WindowsPrinterName;
  std::int64_t PollIntervalSec = 0;
  bool Autostart = false;
  std::string UILang;

  bool operator==(const safeConfigDTO&) const = default;
};

inline constexpr auto jsonFields(std::type_identity<safeConfigDTO>) {
  using json::field;
  return std::tuple{field("store_url", &safeConfigDTO::StoreURL),
                    field("has_token", &safeConfigDTO::HasToken),
                    field("device_uid", &safeConfigDTO::DeviceUID),
                    field("output_mode", &safeConfigDTO::OutputMode),
                    field("lan_host", &safeConfigDTO::LANHost),
                    field("lan_port", &safeConfigDTO::LANPort),
                    field("windows_printer_name", &safeConfigDTO::WindowsPrinterName),
                    field("poll_interval_sec", &safeConfigDTO::PollIntervalSec),
                    field("autostart", &safeConfigDTO::Autostart),
                    field("ui_lang", &safeConfigDTO::UILang)};
}

// The settings without the token: only whether one is saved.
safeConfigDTO toSafeConfig(const config::Config& c);

// A settings save is a full record except the device UID, which the API cannot change. Every
// member starts at its zero value, so keys missing from the body give "", 0 or false.
struct saveConfigRequest {
  std::string StoreURL;
  std::string AuthToken;
  std::string OutputMode;
  std::string LANHost;
  std::int64_t LANPort = 0;
  std::string WindowsPrinterName;
  std::int64_t PollIntervalSec = 0;
  bool Autostart = false;
  std::string UILang;
};

inline constexpr auto jsonFields(std::type_identity<saveConfigRequest>) {
  using json::field;
  return std::tuple{field("store_url", &saveConfigRequest::StoreURL),
                    field("auth_token", &saveConfigRequest::AuthToken),
                    field("output_mode", &saveConfigRequest::OutputMode),
                    field("lan_host", &saveConfigRequest::LANHost),
                    field("lan_port", &saveConfigRequest::LANPort),
                    field("windows_printer_name", &saveConfigRequest::WindowsPrinterName),
                    field("poll_interval_sec", &saveConfigRequest::PollIntervalSec),
                    field("autostart", &saveConfigRequest::Autostart),
                    field("ui_lang", &saveConfigRequest::UILang)};
}

struct pairRequest {
  std::string PairingCode;
};

inline constexpr auto jsonFields(std::type_identity<pairRequest>) {
  return std::tuple{json::field("pairing_code", &pairRequest::PairingCode)};
}

}  // namespace tarnwick::webui

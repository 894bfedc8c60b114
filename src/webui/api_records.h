// The records the local API reads and writes: the settings as the page may see them (the bearer
// token reduced to a flag) and the bodies of a settings save and a pairing request.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "base/json.h"
#include "config/config.h"

namespace tarnwick::webui {

struct SafeConfigDto {
  std::string store_url;
  bool has_token = false;
  std::string device_uid;
  std::string output_mode;
  std::string lan_host;
  std::int64_t lan_port = 0;
  std::string windows_printer_name;
  std::int64_t poll_interval_sec = 0;
  bool autostart = false;
  std::string ui_lang;

  bool operator==(const SafeConfigDto&) const = default;
};

inline constexpr auto JsonFields(std::type_identity<SafeConfigDto>) {
  using json::Member;
  return std::tuple{Member("store_url", &SafeConfigDto::store_url),
                    Member("has_token", &SafeConfigDto::has_token),
                    Member("device_uid", &SafeConfigDto::device_uid),
                    Member("output_mode", &SafeConfigDto::output_mode),
                    Member("lan_host", &SafeConfigDto::lan_host),
                    Member("lan_port", &SafeConfigDto::lan_port),
                    Member("windows_printer_name", &SafeConfigDto::windows_printer_name),
                    Member("poll_interval_sec", &SafeConfigDto::poll_interval_sec),
                    Member("autostart", &SafeConfigDto::autostart),
                    Member("ui_lang", &SafeConfigDto::ui_lang)};
}

// The settings without the token: only whether one is saved.
SafeConfigDto ToSafeConfig(const config::Config& c);

// A settings save is a full record except the device UID, which the API cannot change. Every
// member starts at its zero value, so keys missing from the body give "", 0 or false.
struct SaveConfigRequest {
  std::string store_url;
  std::string auth_token;
  std::string output_mode;
  std::string lan_host;
  std::int64_t lan_port = 0;
  std::string windows_printer_name;
  std::int64_t poll_interval_sec = 0;
  bool autostart = false;
  std::string ui_lang;
};

inline constexpr auto JsonFields(std::type_identity<SaveConfigRequest>) {
  using json::Member;
  return std::tuple{Member("store_url", &SaveConfigRequest::store_url),
                    Member("auth_token", &SaveConfigRequest::auth_token),
                    Member("output_mode", &SaveConfigRequest::output_mode),
                    Member("lan_host", &SaveConfigRequest::lan_host),
                    Member("lan_port", &SaveConfigRequest::lan_port),
                    Member("windows_printer_name", &SaveConfigRequest::windows_printer_name),
                    Member("poll_interval_sec", &SaveConfigRequest::poll_interval_sec),
                    Member("autostart", &SaveConfigRequest::autostart),
                    Member("ui_lang", &SaveConfigRequest::ui_lang)};
}

struct PairRequest {
  std::string pairing_code;
};

inline constexpr auto JsonFields(std::type_identity<PairRequest>) {
  return std::tuple{json::Member("pairing_code", &PairRequest::pairing_code)};
}

}  // namespace tarnwick::webui

// The agent's settings record, its sanitising rules and `Store`, the one locked holder through
// which every part reads a copy of the settings and the web UI replaces and persists them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <tuple>

#include "base/error.h"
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

// The defaults with a freshly generated device UID: "agent-" + host part + "-" + 8 hex digits.
Config Default();

// The cleaned record: trimmed texts, no trailing "/" on the URL, no "Bearer "/"Token:" prefix on
// the token, a device UID, and every keyword and number within its allowed values.
Config sanitize(Config c);
// Lower-cases and keeps only a-z, 0-9 and "-"; "pos" when nothing is left; at most 16 characters.
std::string sanitizeUID(std::string_view text);
// 2n lower-case hex digits from the cryptographic random source; "0000" when it fails.
std::string randomHex(std::size_t n);

// "<user config dir>/TarnwickAgent/config.json"; an error when no home folder is known.
Result<std::string> DefaultPath();

class Store {
 public:
  // Holds `initial` (sanitised) for the file at `path`; nothing is read or written.
  Store(std::string path, Config initial);
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Changes the current settings in place; runs under the store's exclusive lock, so it must not
  // call back into the store.
  using Edit = std::function<void(Config&)>;

  // A copy of the current settings.
  Config Get() const;
  // Sanitises `next` (a blank device UID keeps the current one), writes it to the file and only
  // then publishes it. On failure the settings in memory and the file stay as they were.
  Result<Config> Update(Config next);
  // One read-modify-write step: `edit` changes a copy of the current settings, which is then
  // sanitised and written like `Update`, all under one exclusive lock, so two changes at once
  // never lose each other's fields. A blank device UID keeps the current one.
  Result<Config> Modify(const Edit& edit);
  // The configuration file path in use.
  const std::string& Path() const { return path_; }

 private:
  mutable std::shared_mutex mu_;
  const std::string path_;
  Config cfg_;
};

// Reads and sanitises the settings file (empty path: `DefaultPath`). A missing file gives the
// defaults; nothing is ever written here.
Result<std::unique_ptr<Store>> Load(std::string_view path);

}  // namespace tarnwick::config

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
  std::string store_url;
  std::string auth_token;
  std::string device_uid;
  std::string output_mode = "lan_9100";
  std::string lan_host;
  std::int64_t lan_port = 9100;
  std::string windows_printer_name;
  std::int64_t poll_interval_sec = 5;
  bool autostart = false;
  std::string ui_lang = "en";

  // True when both the store URL and the token, trimmed, are non-empty.
  bool IsConfigured() const;

  bool operator==(const Config&) const = default;
};

inline constexpr auto JsonFields(std::type_identity<Config>) {
  using json::Member;
  return std::tuple{Member("store_url", &Config::store_url),
                    Member("auth_token", &Config::auth_token),
                    Member("device_uid", &Config::device_uid),
                    Member("output_mode", &Config::output_mode),
                    Member("lan_host", &Config::lan_host),
                    Member("lan_port", &Config::lan_port),
                    Member("windows_printer_name", &Config::windows_printer_name),
                    Member("poll_interval_sec", &Config::poll_interval_sec),
                    Member("autostart", &Config::autostart),
                    Member("ui_lang", &Config::ui_lang)};
}

// The defaults with a freshly generated device UID: "agent-" + host part + "-" + 8 hex digits.
Config Default();

// The cleaned record: trimmed texts, no trailing "/" on the URL, no "Bearer "/"Token:" prefix on
// the token, a device UID, and every keyword and number within its allowed values.
Config Sanitize(Config c);
// Lower-cases and keeps only a-z, 0-9 and "-"; "pos" when nothing is left; at most 16 characters.
std::string SanitizeUid(std::string_view text);
// 2n lower-case hex digits from the cryptographic random source; "0000" when it fails.
std::string RandomHex(std::size_t n);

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

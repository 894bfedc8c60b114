// The agent's settings record with its field table (from which the file form, the local page's
// view and its save body all come), its sanitising rules and `Store`, the one locked holder
// through which every part reads a copy of the settings and the web UI changes and persists them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/error.h"
#include "base/json.h"
#include "platform/shared_mutex.h"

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

// One settings field: its key in config.json and in the local API, and what the local page may
// do with it. A secret reaches the page only as a flag saying whether it is set, and a blank
// value in a save keeps the stored one; a field the page does not save keeps its stored value.
template <class M>
struct SettingsField {
  using Type = M;
  std::string_view key;
  M Config::*member;
  std::string_view flag_key = {};  // set for a secret: the page sees only this flag
  bool page_saves = true;

  constexpr SettingsField Secret(std::string_view flag) const {
    SettingsField f = *this;
    f.flag_key = flag;
    return f;
  }
  constexpr SettingsField NotSaved() const {
    SettingsField f = *this;
    f.page_saves = false;
    return f;
  }
};

template <class M>
constexpr SettingsField<M> Setting(std::string_view key, M Config::*member) {
  return {key, member};
}

// The one list of the settings fields, in the file's (and the page view's) member order.
inline constexpr auto kSettingsFields =
    std::tuple{Setting("store_url", &Config::store_url),
               Setting("auth_token", &Config::auth_token).Secret("has_token"),
               Setting("device_uid", &Config::device_uid).NotSaved(),  // the page cannot change it
               Setting("output_mode", &Config::output_mode),
               Setting("lan_host", &Config::lan_host),
               Setting("lan_port", &Config::lan_port),
               Setting("windows_printer_name", &Config::windows_printer_name),
               Setting("poll_interval_sec", &Config::poll_interval_sec),
               Setting("autostart", &Config::autostart),
               Setting("ui_lang", &Config::ui_lang)};

inline constexpr auto JsonFields(std::type_identity<Config>) {
  return std::apply([](const auto&... f) { return std::tuple{json::Member(f.key, f.member)...}; },
                    kSettingsFields);
}

// The body of a settings save from the local page: the fields the page saves, each starting at
// its zero value, so keys missing from the body give "", 0 or false. Other keys are ignored.
// It is a Config so that the field table's member pointers reach its fields.
struct SettingsSave : Config {
  SettingsSave();
};

namespace detail {

template <std::size_t I>
constexpr auto SavedField() {
  constexpr auto kField = std::get<I>(kSettingsFields);
  using M = typename decltype(kField)::Type;
  if constexpr (kField.page_saves) {
    return std::tuple{json::Field<SettingsSave, M>{kField.key, kField.member, json::Omit::Never}};
  } else {
    return std::tuple{};
  }
}

template <std::size_t... I>
constexpr auto SavedFields(std::index_sequence<I...>) {
  return std::tuple_cat(SavedField<I>()...);
}

}  // namespace detail

inline constexpr auto JsonFields(std::type_identity<SettingsSave>) {
  return detail::SavedFields(
      std::make_index_sequence<std::tuple_size_v<decltype(kSettingsFields)>>{});
}

// The settings as the local page sees them, in the file's member order, each secret replaced by
// its flag: "has_token" is true when a token is saved.
json::Value PageView(const Config& c);

// The defaults with a freshly generated device UID: "agent-" + host part + "-" + 8 hex digits.
Config Default();

// The cleaned record: trimmed texts, no trailing "/" on the URL, no "Bearer "/"Token:" prefix on
// the token, a device UID, and every keyword and number within its allowed values.
Config Sanitize(Config c);
// The store URL as Sanitize leaves it: trimmed, without trailing "/".
std::string CleanStoreURL(std::string_view url);
// Lower-cases and keeps only a-z, 0-9 and "-"; "pos" when nothing is left; at most 16 characters.
std::string SanitizeUid(std::string_view text);
// 2n lower-case hex digits from the cryptographic random source; "0000" when it fails.
std::string RandomHex(std::size_t n);
// The same, with the source's failure as an error, for secrets that must not fall back.
Result<std::string> SecureRandomHex(std::size_t n);

// "<user config dir>/TarnwickAgent": the settings folder, which also holds the single-instance
// lock; an error when no home folder is known.
Result<std::string> SettingsDir();
// SettingsDir() + "/config.json".
Result<std::string> DefaultPath();
// The settings file a `-config` value names: the value itself, or DefaultPath() when empty.
Result<std::string> SettingsPath(std::string_view config_option);
// A file the agent keeps beside the settings file, so `-config` moves it too.
std::string BesideSettings(std::string_view settings_path, std::string_view name);
// The key this user's page proves itself with, and where the running agent listens.
inline constexpr std::string_view kPageKeyFileName = "ui-key";
inline constexpr std::string_view kPageAddressFileName = "ui-address";

class Store {
 public:
  // Holds `initial` (sanitised) for the file at `path`; nothing is read or written.
  // `device_uid_unsaved`: the device UID was generated, the file has none yet.
  Store(std::string path, Config initial, bool device_uid_unsaved = false);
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
  // Writes the settings once when their device UID was generated at load, so the store sees
  // one device across restarts; true when it wrote them. Called at start-up.
  Result<bool> SaveGeneratedDeviceUID();
  // The configuration file path in use.
  const std::string& Path() const { return path_; }

 private:
  mutable platform::SharedMutex mu_;
  const std::string path_;
  Config cfg_;
  std::atomic<bool> device_uid_unsaved_;
};

// Reads and sanitises the settings file (empty path: `DefaultPath`). A missing file gives the
// defaults; nothing is ever written here (see Store::SaveGeneratedDeviceUID).
Result<std::unique_ptr<Store>> Load(std::string_view path);

// The local page's changes, each one `Store::Modify` step. Text fields over their bounds (see
// field_limits.h) are refused with an Invalid error before anything is stored; other errors are
// those of the write.
//
// A save replaces every field the page saves, except that a blank secret keeps the stored one;
// the device UID stays. The token belongs to its store: a save that changes the store URL
// without a new token clears the token, so it is never sent to another server.
Result<Config> SaveFromPage(Store& store, const SettingsSave& body);
// A pairing replaces only the store URL and the token.
Result<Config> Pair(Store& store, std::string_view url, std::string_view token);
// A disconnect clears the store URL and the token; the rest stays for the next pairing.
Result<Config> Disconnect(Store& store);

}  // namespace tarnwick::config

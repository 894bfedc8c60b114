#include <mutex>
#include <type_traits>

#include "base/text.h"
#include "config/config.h"
#include "config/field_limits.h"
#include "files/files.h"
#include "platform/platform.h"

namespace tarnwick::config {
namespace {

constexpr std::string_view kFolderName = "TarnwickAgent";
constexpr std::string_view kFileName = "config.json";
constexpr std::string_view kUTF8BOM = "\xEF\xBB\xBF";
constexpr mode_t kFileMode = 0600;  // the file holds the store's bearer token
constexpr mode_t kDirMode = 0700;   // it holds the token, the journal and the lock

}  // namespace

Result<std::string> SettingsDir() {
  auto dir = platform::UserConfigDir();
  if (!dir) return Fail(ErrorKind::NotFound, dir.error().message);
  return *dir + "/" + std::string(kFolderName);
}

Result<std::string> DefaultPath() {
  auto dir = SettingsDir();
  if (!dir) return std::unexpected(dir.error());
  return *dir + "/" + std::string(kFileName);
}

Result<std::string> SettingsPath(std::string_view config_option) {
  if (config_option.empty()) return DefaultPath();
  return std::string(config_option);
}

std::string BesideSettings(std::string_view settings_path, std::string_view name) {
  return files::DirName(settings_path) + "/" + std::string(name);
}

Result<std::unique_ptr<Store>> Load(std::string_view path_arg) {
  auto resolved = SettingsPath(path_arg);
  if (!resolved) return std::unexpected(resolved.error());
  std::string path = std::move(*resolved);
  Config cfg = Default();
  const std::string generated_uid = cfg.device_uid;
  bool missing = false;
  auto content = files::ReadFile(path, missing);
  if (!content) return std::unexpected(content.error());
  if (!missing) {
    std::string_view text = *content;
    if (text.starts_with(kUTF8BOM)) text.remove_prefix(kUTF8BOM.size());
    if (auto decoded = json::Decode(text, cfg); !decoded)
      return Fail(ErrorKind::Parse, decoded.error().message);
  }
  const bool uid_generated = text::IsBlank(cfg.device_uid) || cfg.device_uid == generated_uid;
  return std::make_unique<Store>(std::move(path), std::move(cfg), uid_generated);
}

Store::Store(std::string path, Config initial, bool device_uid_unsaved)
    : path_(std::move(path)),
      cfg_(Sanitize(std::move(initial))),
      device_uid_unsaved_(device_uid_unsaved) {}

Result<bool> Store::SaveGeneratedDeviceUID() {
  if (!device_uid_unsaved_.exchange(false)) return false;
  auto saved = Modify([](Config&) {});
  if (!saved) {
    device_uid_unsaved_ = true;
    return std::unexpected(saved.error());
  }
  return true;
}

Config Store::Get() const {
  std::shared_lock lock(mu_);
  return cfg_;
}

Result<Config> Store::Update(Config next) {
  return Modify([&next](Config& c) { c = std::move(next); });
}

Result<Config> Store::Modify(const Edit& edit) {
  // Held from the read to the end of the write, so two changes never interleave and no reader
  // sees unsaved settings.
  std::unique_lock lock(mu_);
  Config next = cfg_;
  edit(next);
  if (text::IsBlank(next.device_uid)) next.device_uid = cfg_.device_uid;
  Config clean = Sanitize(std::move(next));

  if (auto made = files::MakeDirs(files::DirName(path_), kDirMode); !made)
    return std::unexpected(made.error());
  const std::string bytes = json::Encode(clean, json::Indent::TwoSpaces);
  if (auto written = files::ReplaceFile(path_, bytes, kFileMode); !written)
    return std::unexpected(written.error());

  cfg_ = clean;
  return clean;
}

Result<Config> SaveFromPage(Store& store, const SettingsSave& body) {
  if (auto ok = CheckTextFields(body); !ok) return std::unexpected(ok.error());
  // Apart from the secrets, the body is the whole record, not a patch.
  return store.Modify([&body](Config& next) {
    const bool other_store = CleanStoreURL(body.store_url) != next.store_url;
    const auto take = [&](const auto& f) {
      if (!f.page_saves) return;
      const auto& value = body.*(f.member);
      using M = std::remove_cvref_t<decltype(value)>;
      if constexpr (std::is_same_v<M, std::string>) {
        if (!f.flag_key.empty() && text::IsBlank(value)) return;
      }
      next.*(f.member) = value;
    };
    std::apply([&](const auto&... f) { (take(f), ...); }, kSettingsFields);
    if (other_store && text::IsBlank(body.auth_token)) next.auth_token.clear();
  });
}

Result<Config> Pair(Store& store, std::string_view url, std::string_view token) {
  Config texts;
  texts.store_url = url;
  texts.auth_token = token;
  if (auto ok = CheckTextFields(texts); !ok) return std::unexpected(ok.error());
  return store.Modify([&](Config& next) {
    next.store_url = url;
    next.auth_token = token;
  });
}

Result<Config> Disconnect(Store& store) {
  return store.Modify([](Config& next) {
    next.store_url.clear();
    next.auth_token.clear();
  });
}

}  // namespace tarnwick::config

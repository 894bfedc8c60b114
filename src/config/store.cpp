/*
 * Finds, loads and saves the settings record, keeping the copy in memory equal to the last one
 * written. Load starts from the defaults, decodes the file over them and hands the result to a
 * Store, whose constructor sanitises it. Update, SaveFromPage, Pair and Disconnect all go through
 * Modify, which edits a copy, writes it and only then makes it current. Text from the page or from
 * pairing is checked before Modify, so a refused value touches neither memory nor disk.
 */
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
constexpr mode_t kDirMode = 0755;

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

Result<std::unique_ptr<Store>> Load(std::string_view path_arg) {
  std::string path(path_arg);
  if (path.empty()) {
    auto default_path = DefaultPath();
    if (!default_path) return std::unexpected(default_path.error());
    path = std::move(*default_path);
  }
  // Decoding over the defaults lets a key absent from the file keep its default value.
  Config cfg = Default();
  bool missing = false;
  auto content = files::ReadFile(path, missing);
  if (!content) return std::unexpected(content.error());
  // A file that is there but empty still goes to the decoder and fails; only an absent one means
  // plain defaults.
  if (!missing) {
    std::string_view text = *content;
    if (text.starts_with(kUTF8BOM)) text.remove_prefix(kUTF8BOM.size());
    if (auto decoded = json::Decode(text, cfg); !decoded)
      return Fail(ErrorKind::Parse, decoded.error().message);
  }
  return std::make_unique<Store>(std::move(path), std::move(cfg));
}

Store::Store(std::string path, Config initial)
    : path_(std::move(path)), cfg_(Sanitize(std::move(initial))) {}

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
  // The edit runs with the lock held, so it must not call back into the same store.
  edit(next);
  // Has to come before Sanitize, which would otherwise replace a blank UID with a new one.
  if (text::IsBlank(next.device_uid)) next.device_uid = cfg_.device_uid;
  Config clean = Sanitize(std::move(next));

  if (auto made = files::MakeDirs(files::DirName(path_), kDirMode); !made)
    return std::unexpected(made.error());
  const std::string bytes = json::Encode(clean, json::Indent::TwoSpaces);
  if (auto written = files::ReplaceFile(path_, bytes, kFileMode); !written)
    return std::unexpected(written.error());

  // Reached only after a successful write, so a failure leaves the old record current.
  cfg_ = clean;
  return clean;
}

Result<Config> SaveFromPage(Store& store, const SettingsSave& body) {
  if (auto ok = CheckTextFields(body); !ok) return std::unexpected(ok.error());
  // Apart from the secrets, the body is the whole record, not a patch.
  return store.Modify([&body](Config& next) {
    const auto take = [&](const auto& f) {
      if (!f.page_saves) return;
      const auto& value = body.*(f.member);
      using M = std::remove_cvref_t<decltype(value)>;
      if constexpr (std::is_same_v<M, std::string>) {
        // A blank secret means "unchanged", as the page is shown only a flag and cannot send the
        // value back.
        if (!f.flag_key.empty() && text::IsBlank(value)) return;
      }
      next.*(f.member) = value;
    };
    std::apply([&](const auto&... f) { (take(f), ...); }, kSettingsFields);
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

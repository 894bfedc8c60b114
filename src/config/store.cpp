#include <mutex>

#include "base/platform.h"
#include "base/text.h"
#include "config/config.h"
#include "config/files.h"

namespace tarnwick::config {
namespace {

constexpr std::string_view kFolderName = "TarnwickAgent";
constexpr std::string_view kFileName = "config.json";
constexpr std::string_view kUTF8BOM = "\xEF\xBB\xBF";
constexpr mode_t kFileMode = 0600;  // the file holds the store's bearer token
constexpr mode_t kDirMode = 0755;

}  // namespace

Result<std::string> DefaultPath() {
  auto dir = platform::UserConfigDir();
  if (!dir) return std::unexpected(dir.error());
  return *dir + "/" + std::string(kFolderName) + "/" + std::string(kFileName);
}

Result<std::unique_ptr<Store>> Load(std::string_view path_arg) {
  std::string path(path_arg);
  if (path.empty()) {
    auto default_path = DefaultPath();
    if (!default_path) return std::unexpected(default_path.error());
    path = std::move(*default_path);
  }
  Config cfg = Default();
  bool missing = false;
  auto content = ReadFile(path, missing);
  if (!content) return std::unexpected(content.error());
  if (!missing) {
    std::string_view text = *content;
    if (text.starts_with(kUTF8BOM)) text.remove_prefix(kUTF8BOM.size());
    if (auto decoded = json::Decode(text, cfg); !decoded) return std::unexpected(decoded.error());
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
  edit(next);
  if (text::IsBlank(next.device_uid)) next.device_uid = cfg_.device_uid;
  Config clean = Sanitize(std::move(next));

  if (auto made = MakeDirs(DirName(path_), kDirMode); !made) return std::unexpected(made.error());
  const std::string bytes = json::Encode(clean, json::Indent::TwoSpaces);
  if (auto written = ReplaceFile(path_, bytes, kFileMode); !written)
    return std::unexpected(written.error());

  cfg_ = clean;
  return clean;
}

}  // namespace tarnwick::config

/*
 * Reads the page key from its file and makes a new one when the file offers none.
 * LoadOrCreatePageKey builds on ReadPageKey and goes by the kind of its error to choose between
 * writing a key and giving up.
 */
#include "webui/page_key.h"

#include "base/text.h"
#include "config/config.h"
#include "files/files.h"

namespace tarnwick::webui {
namespace {

bool IsKey(std::string_view text) {
  if (text.size() != 2 * kPageKeyBytes) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

Result<std::string> NewPageKey() { return config::SecureRandomHex(kPageKeyBytes); }

Result<std::string> ReadPageKey(const std::string& path) {
  bool missing = false;
  auto content = files::ReadFile(path, missing);
  if (!content) return std::unexpected(content.error());
  if (missing) return Fail(ErrorKind::NotFound, "no page key at " + path);
  const std::string_view key = text::TrimSpace(*content);
  if (!IsKey(key)) return Fail(ErrorKind::Invalid, "no page key in " + path);
  return std::string(key);
}

Result<std::string> LoadOrCreatePageKey(const std::string& path) {
  auto existing = ReadPageKey(path);
  // An Io error is passed on instead of leading to a new key: the file may still hold a good one,
  // and browser cookies carrying it would stop working.
  if (existing || existing.error().kind == ErrorKind::Io) return existing;
  auto key = NewPageKey();
  if (!key) return key;
  if (auto dir = files::MakeDirs(files::DirName(path), 0755); !dir)
    return std::unexpected(dir.error());
  if (auto written = files::ReplaceFile(path, *key + "\n", 0600); !written)
    return std::unexpected(written.error());
  return key;
}

}  // namespace tarnwick::webui

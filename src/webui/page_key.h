// The page key file, "ui-key" beside the settings: 32 random bytes as 64 hex digits, private to
// the user (0600), made at the first start and kept across starts, so local programs of this
// user (a second start, `-url`) can read it and nobody else can.
#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"

namespace tarnwick::webui {

inline constexpr std::size_t kPageKeyBytes = 32;

// A fresh key; an error only when the system has no random source.
Result<std::string> NewPageKey();
// The key in `path`; NotFound when the file is missing, Invalid when it holds no key.
Result<std::string> ReadPageKey(const std::string& path);
// The key in `path`, or a new one written there (0600) when the file is missing or holds none.
Result<std::string> LoadOrCreatePageKey(const std::string& path);

}  // namespace tarnwick::webui

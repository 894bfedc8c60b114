// File-system steps the settings and the print journal share: a file replaced so that a crash or
// power cut leaves either the old or the new content, never a mix, read whole, or made private.
// Folders are made with files::MakeDirs.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/error.h"

namespace tarnwick::config {

// Writes `data` to `path` + ".tmp" (created with `mode`, flushed to disk) and renames it onto
// `path`, then flushes the folder. When the rename fails the bytes are written to `path`
// directly. On failure the temporary file is removed and `path` is left as it was, unless the
// direct write itself failed part-way.
Result<void> ReplaceFile(const std::string& path, std::string_view data, mode_t mode);

// Reads a whole file. `missing` is set (and the result empty) when the file does not exist.
Result<std::string> ReadFile(const std::string& path, bool& missing);

// Sets an existing regular file that group or others may access to 0600, and such a folder to
// 0700: true when its mode was changed, false when it was already private or does not exist.
Result<bool> MakePrivate(const std::string& path);

}  // namespace tarnwick::config

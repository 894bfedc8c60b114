// Forgiving forms of the file helpers for tests: a failure reads as empty content or mode 0, for
// checks that compare against an expected value anyway.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "files/files.h"

namespace tarnwick::testing {

// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Replaces the file's content with `content`, byte for byte. An existing file keeps its mode; a
// new one is made as any program would make it (0666 less the umask).
void WriteFile(const std::filesystem::path& path, std::string_view content);

// The permission bits (07777) of the file, or 0 when it does not exist.
mode_t ModeOf(const std::filesystem::path& path);

}  // namespace tarnwick::testing

// Whole-file reads and writes for tests, and a file's permission bits.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick::testing {

// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Replaces the file's content with `content`, byte for byte.
void WriteFile(const std::filesystem::path& path, std::string_view content);

// The permission bits (07777) of the file, or 0 when it does not exist.
mode_t ModeOf(const std::filesystem::path& path);

}  // namespace tarnwick::testing

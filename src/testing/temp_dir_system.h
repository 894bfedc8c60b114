// The system's part of TempDir: making a folder no one else can take or read.
#pragma once

#include <filesystem>
#include <string>

namespace tarnwick::testing {

// Creates the new folder <base>/<prefix>-<six random letters>, private to this user: its path, or
// an empty one with `why` set.
std::filesystem::path MakePrivateFolder(const std::filesystem::path& base,
                                        const std::string& prefix, std::string& why);

}  // namespace tarnwick::testing

// The system's part of ScopedEnv: the process environment, read and changed in UTF-8.
#pragma once

#include <optional>
#include <string>

namespace tarnwick::testing {

std::optional<std::string> GetEnv(const std::string& name);
void SetEnv(const std::string& name, const std::string& value);
void UnsetEnv(const std::string& name);

}  // namespace tarnwick::testing

// The environment that keeps a test's programs inside one temporary folder: every per-user folder
// the agent reads is moved there, on each system, so the real user's settings are never touched.
// The settings folder is <home>/xdg/TarnwickAgent and the cache <home>/.cache/TarnwickAgent on
// Linux and Windows alike.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "testing/scoped_env.h"

namespace tarnwick::testing {

// HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME for Linux and macOS; USERPROFILE, APPDATA and
// LOCALAPPDATA for Windows, where a private HOME moves nothing.
std::vector<std::pair<std::string, std::string>> PrivateHomeVariables(const std::string& home);

// The same as "NAME=value" entries, for ChildOptions::WithEnv.
std::vector<std::string> PrivateHomeEnv(const std::string& home);

// Sets them in this process for the life of `env`.
void UsePrivateHome(ScopedEnv& env, const std::string& home);

}  // namespace tarnwick::testing

// The real tarnwick-agent program run by a test in a private HOME: the program, a started agent
// with its standard output and error captured, and the checks of its log lines.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/built_program.h"
#include "testing/child_process.h"
#include "testing/pattern.h"
#include "testing/private_home.h"
#include "testing/temp_dir.h"

#ifndef TARNWICK_AGENT_BINARY
#define TARNWICK_AGENT_BINARY nullptr
#endif

namespace tarnwick::shell {
inline const std::string kAgent = testing::BuiltProgram(TARNWICK_AGENT_BINARY, "tarnwick-agent");

// One started agent with its standard output and error captured.
struct Child : testing::ChildProcess {
  Child(std::vector<std::string> args, std::vector<std::string> env)
      : ChildProcess(kAgent, std::move(args), testing::ChildOptions().WithEnv(std::move(env))) {}
};

class AgentBinaryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(std::filesystem::exists(kAgent)) << kAgent; }
  std::vector<std::string> Env() const { return testing::PrivateHomeEnv(home_); }
  std::vector<std::filesystem::path> FilesUnderHome() const {
    std::vector<std::filesystem::path> found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(home_))
      found.push_back(e.path());
    return found;
  }
  const testing::TempDir dir_{"tarnwick-agent"};
  const std::string home_ = dir_.Str();
};

inline const std::string kLogLine(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} [^\n]*\n)");

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    out.push_back(text.substr(start, end - start + 1));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// The text as written on Linux: the C runtime of Windows writes a line feed to a stream as
// CR LF.
inline std::string Lf(std::string text) {
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
    text.erase(at, 1);
  return text;
}

}  // namespace tarnwick::shell

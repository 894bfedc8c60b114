// The agent's command-line options and the version line.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/version.h"

namespace tarnwick::shell {

inline constexpr std::string_view kDefaultAddr = "127.0.0.1:18321";

struct Options {
  std::string addr{kDefaultAddr};
  std::string config;  // empty: the default settings path
  bool minimized = false;
  bool headless = false;
  bool version = false;
  bool url = false;         // print a one-time address of the running agent's page and exit
  bool addr_given = false;  // -addr was on the command line
};

struct ParsedOptions {
  enum class Outcome { Run, Help, Malformed };
  Outcome outcome = Outcome::Run;
  Options options;
  std::string diagnostics;  // for standard error: error line and usage (Help: usage only)
};

// Parses the arguments after the program name.
ParsedOptions ParseOptions(std::string_view program, std::span<const std::string> args);

// The exit status of a start that ends at parsing: 0 after -h/-help, 2 after a malformed line.
int ExitStatus(ParsedOptions::Outcome outcome);

// "Tarnwick Local Print Agent v1.0.3 (linux/amd64)\n" for this build.
std::string VersionLine();

// The web UI address as a URL: "http://" + addr, unchanged.
std::string WebUIURL(const Options& options);

}  // namespace tarnwick::shell

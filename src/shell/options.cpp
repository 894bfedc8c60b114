#include "shell/options.h"

#include "platform/platform.h"
#include "shell/flag_set.h"

namespace tarnwick::shell {

ParsedOptions ParseOptions(std::string_view program, std::span<const std::string> args) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  // Registration stores pointers into parsed.options and takes the values found there as defaults,
  // which is how kDefaultAddr reaches the usage text. The pointers are used only during this call.
  FlagSet flags{std::string(program)};
  flags.Text("addr", &o.addr, "Local Web configuration UI address (loopback recommended)");
  flags.Text("config", &o.config, "Custom path to config.json (defaults to OS user config dir)");
  flags.Flag("minimized", &o.minimized,
             "Start without opening the app window; the web UI stays reachable at -addr");
  flags.Flag("headless", &o.headless,
             "Run without system tray or desktop window (CLI/server mode)");
  flags.Flag("version", &o.version, "Print version and exit");

  switch (flags.Parse(args)) {
    case FlagSet::Outcome::Parsed:
      parsed.outcome = ParsedOptions::Outcome::Run;
      break;
    case FlagSet::Outcome::Help:
      parsed.outcome = ParsedOptions::Outcome::Help;
      break;
    case FlagSet::Outcome::Malformed:
      parsed.outcome = ParsedOptions::Outcome::Malformed;
      break;
  }
  // Empty after a successful parse, because Parse clears it first.
  parsed.diagnostics = flags.Diagnostics();
  return parsed;
}

int ExitStatus(ParsedOptions::Outcome outcome) {
  constexpr int kUsageError = 2;
  return outcome == ParsedOptions::Outcome::Malformed ? kUsageError : 0;
}

std::string VersionLine() {
  return "Tarnwick Local Print Agent v" + std::string(kAgentVersion) + " (" +
         std::string(platform::OSName()) + "/" + std::string(platform::ArchName()) + ")\n";
}

std::string WebUIURL(const Options& options) { return "http://" + options.addr; }

}  // namespace tarnwick::shell

#include "shell/entry.h"

#include <cstdio>

#include "shell/agent.h"
#include "shell/options.h"
#include "shell/page_address.h"

namespace tarnwick::shell {

int Main(std::span<const std::string> argv) {
  const std::string program = argv.empty() ? "tarnwick-agent" : argv.front();
  const ParsedOptions parsed = ParseOptions(program, argv.empty() ? argv : argv.subspan(1));
  if (parsed.outcome != ParsedOptions::Outcome::Run) {
    std::fputs(parsed.diagnostics.c_str(), stderr);
    return ExitStatus(parsed.outcome);
  }
  if (parsed.options.version) {
    std::fputs(VersionLine().c_str(), stdout);
    return 0;
  }
  if (parsed.options.url) return PrintPageAddress(parsed.options, stdout, stderr);
  // Lives until the process ends: the poll loop is not waited for, and tasks still running at
  // exit may hold references into the agent.
  static Agent* const agent = new Agent(parsed.options);
  return agent->Run();
}

}  // namespace tarnwick::shell

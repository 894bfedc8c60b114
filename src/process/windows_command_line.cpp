#include "process/windows_command_line.h"

namespace tarnwick::process {

std::string QuoteWindowsArgument(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(arg);
  }
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only before a quote: then each one is doubled.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out.push_back(c);
  }
  // The closing quote follows: the backslashes before it are doubled so it stays a quote.
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}

std::string WindowsCommandLine(std::string_view program, const std::vector<std::string>& args) {
  // The program's name is read up to the next quote or space, backslashes as they are; a name
  // cannot hold a quote.
  std::string line = program.find_first_of(" \t") == std::string_view::npos && !program.empty()
                         ? std::string(program)
                         : "\"" + std::string(program) + "\"";
  for (const auto& arg : args) line += " " + QuoteWindowsArgument(arg);
  return line;
}

}  // namespace tarnwick::process

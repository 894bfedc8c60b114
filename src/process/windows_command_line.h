// A Windows program gets one command-line string and splits it itself, by the C runtime's rules
// (those of CommandLineToArgvW). This builds the string that splits back into exactly the program
// and arguments given; pure, so it is tested on every system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::process {

// One argument as the C runtime reads it back: unchanged when it holds no space, tab, line break
// or double quote and is not empty; else in double quotes, with each quote and the backslashes
// before a quote (or before the closing one) escaped by backslashes.
std::string QuoteWindowsArgument(std::string_view arg);

// The program (in quotes when it holds a space, read back without backslash escapes) and the
// quoted arguments, separated by spaces.
std::string WindowsCommandLine(std::string_view program, const std::vector<std::string>& args);

}  // namespace tarnwick::process

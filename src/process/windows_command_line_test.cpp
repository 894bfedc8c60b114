/*
 * Compares the quoting functions with exact expected strings, without starting a program or asking
 * the system's parser. Single arguments come first, then whole lines, where the program's name
 * follows a simpler rule than the arguments.
 */
#include "process/windows_command_line.h"

#include <gtest/gtest.h>

namespace tarnwick::process {
namespace {

TEST(WindowsCommandLine, QuotesOnlyWhatTheRuntimeWouldSplitOrEscape) {
  const struct {
    std::string_view arg, want;
  } cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      // Backslashes alone are literal, quoted or not.
      {"C:\\Program Files\\x", "\"C:\\Program Files\\x\""},
      {"C:\\dir\\", "C:\\dir\\"},
      // Before a quote, and before the closing quote, they are doubled.
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
      {"--app=http://127.0.0.1:8080/?a=1&b=2", "--app=http://127.0.0.1:8080/?a=1&b=2"},
      {"\xE5\xB0\x8F\xE7\xA5\xA8 1", "\"\xE5\xB0\x8F\xE7\xA5\xA8 1\""},
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteWindowsArgument(c.arg), c.want) << c.arg;
}

TEST(WindowsCommandLine, ProgramThenArguments) {
  EXPECT_EQ(WindowsCommandLine("cmd", {}), "cmd");
  // Only the last argument's final backslash is doubled.
  EXPECT_EQ(WindowsCommandLine("C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
                               {"--app=http://127.0.0.1:8080/", "--user-data-dir=C:\\a b\\"}),
            "\"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe\" "
            "--app=http://127.0.0.1:8080/ \"--user-data-dir=C:\\a b\\\\\"");
  // Without its "" the empty argument would vanish and "a" would move into its place.
  EXPECT_EQ(WindowsCommandLine("C:\\tools\\x.exe", {"", "a"}), "C:\\tools\\x.exe \"\" a");
}

}  // namespace
}  // namespace tarnwick::process

/*
 * Starts real programs (cmd, ping, more) through process::Run and StartDetached and checks the
 * status, the captured output and the time taken. Two helpers build most of the commands, and a
 * third turns an Outcome's status into text that the tests compare. One test starts nothing: it
 * passes a built command line through the system's parser and back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/wide_text.h"
#include "platform/win32.h"
#include "process/process.h"
#include "process/windows_command_line.h"
// After windows.h.
#include <shellapi.h>

namespace tarnwick::process {
namespace {

using namespace std::chrono_literals;

// The script stays one argument, so operators such as & and > reach cmd for it to interpret. /d
// skips AutoRun commands set on the machine, which could add output of their own.
Command Cmd(std::string script, std::chrono::milliseconds timeout = 10000ms,
            std::string input = "") {
  return Command{"cmd", {"/d", "/c", std::move(script)}, std::move(input), timeout};
}

// ping waits a second between its echoes (to 127.0.0.1 only): a program that runs for a while.
Command Pinger(int seconds, std::chrono::milliseconds timeout) {
  // The number is ping's echo count; the first echo goes out at once, so 30 runs for about 29
  // seconds.
  return Command{"ping", {"-n", std::to_string(seconds), "127.0.0.1"}, "", timeout};
}

// Success gives an empty string, so a table row expects it with "".
std::string StatusText(const Outcome& o) { return o.status ? "" : o.status.error().message; }

TEST(ProcessRun, StatusAndOutput) {
  struct Case {
    const char* name;
    Command command;
    std::string status;
    // Standard output and standard error together, in the order written. A failing program keeps
    // its output: "exit 3" still yields "out\r\n".
    std::string output;
  } const cases[] = {
      {"success", Cmd("echo hello"), "", "hello\r\n"},
      {"exit code", Cmd("echo out&exit 3"), "exit status 3", "out\r\n"},
      {"stdout and stderr interleaved in order", Cmd("echo one&echo two>&2&echo three"), "",
       "one\r\ntwo\r\nthree\r\n"},
      {"stdin fed from memory", Cmd("more", 10000ms, "line 1\r\nline 2\r\n"), "",
       "line 1\r\nline 2\r\n"},
      {"missing program on PATH", Command{"tarnwick-no-such-program", {"-a"}, "", 5000ms},
       "exec: \"tarnwick-no-such-program\": executable file not found in %PATH%", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = process::Run(c.command);
    EXPECT_EQ(StatusText(o), c.status);
    EXPECT_EQ(o.output, c.output);
  }
  // A full path instead of a bare name: the error's kind is compared, and the message is only
  // printed on failure.
  const Outcome by_path = process::Run(Command{"C:\\nonexistent\\prog.exe", {}, "", 5000ms});
  ASSERT_FALSE(by_path.status);
  EXPECT_EQ(by_path.status.error().kind, ErrorKind::NotFound) << StatusText(by_path);
}

TEST(ProcessRun, KillsAtTheDeadline) {
  const auto start = std::chrono::steady_clock::now();
  const Outcome o = process::Run(Pinger(30, 2000ms));
  ASSERT_FALSE(o.status);
  EXPECT_EQ(o.status.error().kind, ErrorKind::Timeout);
  EXPECT_EQ(StatusText(o), "signal: killed");
  // 15 seconds leaves a slow machine room after the 2 second deadline, yet is about half of ping's
  // own run.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s) << "far below the program's 30 seconds";
}

TEST(ProcessRun, GrandchildHoldingThePipeDoesNotHangPastTheDeadline) {
  const auto start = std::chrono::steady_clock::now();
  // cmd leaves the first ping in the background and waits for the second, so both are running when
  // the 500 ms end.
  const Outcome o =
      process::Run(Cmd("start /b ping -n 10 127.0.0.1 >nul & ping -n 10 127.0.0.1 >nul", 500ms));
  EXPECT_EQ(StatusText(o), "signal: killed");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
}

TEST(ProcessRun, LargeInputToAChildThatDoesNotRead) {
  // 8 MiB is meant to exceed what a pipe buffers, so the write cannot finish unread. Input left
  // over must not turn exit code 0 into a failure.
  const std::string big(8 << 20, 'x');
  const Outcome o = process::Run(Cmd("exit 0", 20000ms, big));
  EXPECT_EQ(StatusText(o), "");
}

// The system's own parser splits the built line back into the very arguments.
TEST(WindowsCommandLine, SplitsBackIntoTheArguments) {
  const std::vector<std::string> args = {"plain",          "",
                                         "two words",      "say \"hi\"",
                                         "C:\\dir\\",      "C:\\my dir\\",
                                         "a\\\\\"b",       "\\\\server\\share",
                                         "tab\tand\nline", "\xE5\xB0\x8F\xE7\xA5\xA8"};
  const std::string program = "C:\\Program Files\\Tarnwick\\tarnwick-agent.exe";
  const std::wstring line = platform::Widen(WindowsCommandLine(program, args));
  int count = 0;
  // The array and its strings are one block, so they are copied out before the single LocalFree.
  wchar_t** split = ::CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(split, nullptr);
  std::vector<std::string> got;
  for (int i = 0; i < count; ++i) got.push_back(platform::Narrow(split[i]));
  ::LocalFree(split);
  // The parser returns the program as the first element.
  std::vector<std::string> want = {program};
  want.insert(want.end(), args.begin(), args.end());
  EXPECT_EQ(got, want);
}

TEST(ProcessStartDetached, StartsAndReportsAMissingProgram) {
  EXPECT_TRUE(StartDetached("cmd", {"/d", "/c", "exit 0"}));
  const auto missing = StartDetached("tarnwick-no-such-program", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
}

}  // namespace
}  // namespace tarnwick::process

#include "shell/options.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"

namespace tarnwick::shell {
namespace {

using Outcome = ParsedOptions::Outcome;

TEST(ParseOptions, Forms) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Options want;
  };
  // Starts from the default Options and applies one edit, so a case states only what differs. The
  // other fields are compared as well and must keep their defaults.
  const auto with = [](auto edit) {
    Options o;
    edit(o);
    return o;
  };
  const Case kCases[] = {
      {"nothing", {}, Options{}},
      {"text with equals", {"-addr=127.0.0.1:9"}, with([](Options& o) { o.addr = "127.0.0.1:9"; })},
      {"text as next argument", {"-addr", "127.0.0.1:9"}, with([](Options& o) {
         o.addr = "127.0.0.1:9";
       })},
      {"double dash", {"--config", "/x/c.json", "--headless"}, with([](Options& o) {
         o.config = "/x/c.json";
         o.headless = true;
       })},
      {"empty value with equals", {"-addr="}, with([](Options& o) { o.addr = ""; })},
      {"value that looks like an option", {"-config", "-headless"}, with([](Options& o) {
         // A text option takes the next argument whatever it looks like, so headless stays false
         // here.
         o.config = "-headless";
       })},
      {"value containing equals", {"-config=/a=b"}, with([](Options& o) { o.config = "/a=b"; })},
      {"all flags", {"-minimized", "-headless", "-version"}, with([](Options& o) {
         o.minimized = true;
         o.headless = true;
         o.version = true;
       })},
      {"flag=true and flag=false",
       {"-headless=true", "-headless=false", "-version=1"},
       with([](Options& o) { o.version = true; })},
      {"flag=T", {"--minimized=T"}, with([](Options& o) { o.minimized = true; })},
      {"last one wins", {"-addr", "a:1", "-addr=b:2"}, with([](Options& o) { o.addr = "b:2"; })},
      {"stops at a plain argument", {"-headless", "run", "-version"}, with([](Options& o) {
         // The plain argument "run" ends the options, so the -version after it is not read and
         // version stays false.
         o.headless = true;
       })},
      {"stops at a lone dash", {"-", "-headless"}, Options{}},
      {"double dash ends options", {"--", "-headless"}, Options{}},
      {"after double dash even undefined ones", {"-version", "--", "-port"}, with([](Options& o) {
         // The undefined -port is no error here, because "--" ended the options before it.
         o.version = true;
       })},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ParsedOptions got = ParseOptions("tarnwick-agent", c.args);
    // Ends the whole test at the first rejected line and prints its diagnostics, since comparing
    // options would then say little.
    ASSERT_EQ(got.outcome, Outcome::Run) << got.diagnostics;
    EXPECT_EQ(got.options.addr, c.want.addr);
    EXPECT_EQ(got.options.config, c.want.config);
    EXPECT_EQ(got.options.minimized, c.want.minimized);
    EXPECT_EQ(got.options.headless, c.want.headless);
    EXPECT_EQ(got.options.version, c.want.version);
    EXPECT_EQ(got.diagnostics, "");
  }
}

// Options stand in name order: -headless comes before -minimized although ParseOptions registers
// it later. Only -addr shows a default, because that of -config is empty and the flags start as
// false.
constexpr std::string_view kUsage =
    "Usage of tarnwick-agent:\n"
    "  -addr string\n"
    "    \tLocal Web configuration UI address (loopback recommended) (default "
    "\"127.0.0.1:18321\")\n"
    "  -config string\n"
    "    \tCustom path to config.json (defaults to OS user config dir)\n"
    "  -headless\n"
    "    \tRun without system tray or desktop window (CLI/server mode)\n"
    "  -minimized\n"
    "    \tStart without opening the app window; the web UI stays reachable at -addr\n"
    "  -version\n"
    "    \tPrint version and exit\n";

TEST(ParseOptions, HelpAndMalformedLines) {
  struct Case {
    std::vector<std::string> args;
    Outcome outcome;
    std::string error_line;  // empty for help
  };
  // The first help request or error ends the parse, so in the third case -help wins before the
  // undefined -port is seen. Names are case-sensitive, which makes -Headless unknown. An error
  // about a known option names it with a single dash, even when it was typed as --config.
  const Case kCases[] = {
      {{"-h"}, Outcome::Help, ""},
      {{"--help"}, Outcome::Help, ""},
      {{"-headless", "-help", "-port"}, Outcome::Help, ""},
      {{"-port"}, Outcome::Malformed, "flag provided but not defined: -port"},
      {{"-port=1"}, Outcome::Malformed, "flag provided but not defined: -port"},
      {{"-Headless"}, Outcome::Malformed, "flag provided but not defined: -Headless"},
      {{"-addr"}, Outcome::Malformed, "flag needs an argument: -addr"},
      {{"-headless", "--config"}, Outcome::Malformed, "flag needs an argument: -config"},
      {{"-headless=yes"},
       Outcome::Malformed,
       "invalid boolean value \"yes\" for -headless: parse error"},
      {{"-version="}, Outcome::Malformed, "invalid boolean value \"\" for -version: parse error"},
      {{"---addr"}, Outcome::Malformed, "bad flag syntax: ---addr"},
      {{"-=x"}, Outcome::Malformed, "bad flag syntax: -=x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args.front());
    const ParsedOptions got = ParseOptions("tarnwick-agent", c.args);
    EXPECT_EQ(got.outcome, c.outcome);
    // Help prints the usage alone; a malformed line puts exactly one error line in front of the
    // same text.
    const std::string want =
        c.error_line.empty() ? std::string(kUsage) : c.error_line + "\n" + std::string(kUsage);
    EXPECT_EQ(got.diagnostics, want);
    EXPECT_EQ(ExitStatus(got.outcome), c.outcome == Outcome::Help ? 0 : 2);
  }
  // Main does not ask for this status; the check shows that a malformed line is the only outcome
  // with a non-zero one.
  EXPECT_EQ(ExitStatus(Outcome::Run), 0);
}

TEST(VersionLine, NamesThisBuild) {
  EXPECT_EQ(VersionLine(), "Tarnwick Local Print Agent v1.0.3 (" + std::string(platform::OSName()) +
                               "/" + std::string(platform::ArchName()) + ")\n");
#if defined(__linux__) && defined(__x86_64__)
  // The check above builds its expectation from the same platform calls as VersionLine, so only a
  // literal shows that the names themselves are right.
  EXPECT_EQ(VersionLine(), "Tarnwick Local Print Agent v1.0.3 (linux/amd64)\n");
#endif
}

TEST(WebUIURL, AddrUnchanged) {
  Options o;
  EXPECT_EQ(WebUIURL(o), "http://127.0.0.1:18321");
  // The leading space, the brackets and the path show that nothing is trimmed, checked or escaped.
  o.addr = " [::1]:80/x";
  EXPECT_EQ(WebUIURL(o), "http:// [::1]:80/x");
}

}  // namespace
}  // namespace tarnwick::shell

/*
 * Runs ListSystemPrinters end to end, with a real child process in place of a fake runner. The
 * fixture points PATH at a temporary directory, and each case puts a small shell script named
 * `lpstat` there or leaves it out. The script's output and exit code then decide which names, if
 * any, come back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "printer_discovery/printers.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tarnwick::printer_discovery {
namespace {

using Names = std::vector<std::string>;

// The real runner against lpstat stand-ins on a temporary PATH.
class ListSystemPrintersOnPath : public ::testing::Test {
 protected:
  // PATH holds nothing but this directory, so an installed `lpstat` cannot be found; the scripts
  // get by with shell built-ins, and their interpreter is named by absolute path.
  void SetUp() override { env_.Set("PATH", dir_.string()); }
  void FakeLpstat(const std::string& body) {
    const auto p = tmp_.Write("lpstat", "#!/bin/sh\n" + body);
    // Without execute permission the script could not be started as a program.
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
  }
  const testing::TempDir tmp_{"tarnwick-lpstat"};
  // Must stay below `tmp_`: members are initialised in declaration order, and this one reads it.
  const std::filesystem::path dir_ = tmp_.Path();
  testing::ScopedEnv env_;
};

// The script that checks its arguments exits with 9 before printing unless they are exactly `-a`,
// so a wrong call loses both expected names. `Bar` is printed on stderr, which shows that names
// are taken from there too.
TEST_F(ListSystemPrintersOnPath, Outcomes) {
  struct Case {
    const char* name;
    std::string script;  // absent: no lpstat on PATH
    std::optional<Names> want;
  } const cases[] = {
      {"lpstat missing", "", Names{}},
      {"queues on stdout and diagnostics on stderr, non-zero exit",
       "[ \"$*\" = \"-a\" ] || exit 9\n"
       "echo 'Office accepting requests since Sun 20 Dec 2026'\n"
       "echo 'lpstat: Kitchen: unreachable' >&2\n"
       "echo 'Bar accepting requests since Sun 20 Dec 2026' >&2\n"
       "exit 1\n",
       Names{"Office", "Bar"}},
      {"service down", "echo 'lpstat: Unable to connect to server' >&2; exit 1\n", Names{}},
      {"no queues", "exit 0\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the script of the previous case; removing a file that does not exist is no error
    // here.
    std::filesystem::remove(dir_ / "lpstat");
    if (!c.script.empty()) FakeLpstat(c.script);
    EXPECT_EQ(ListSystemPrinters(), c.want);
  }
}

}  // namespace
}  // namespace tarnwick::printer_discovery

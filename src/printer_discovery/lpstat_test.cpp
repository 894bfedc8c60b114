/*
 * Checks the `lpstat -a` listing at two levels without starting a process. The parser is fed raw
 * text and compared with an exact name list, order included. The lister gets a FakeRunner that
 * holds one prepared outcome and records the command, so a case covers both the returned names and
 * the request made. The wanted values keep three results apart: names, an empty list and an absent
 * one.
 */
#include "printer_discovery/lpstat.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tarnwick::printer_discovery {
namespace {

using Names = std::vector<std::string>;

// Fields end at Unicode white space too: C2 A0 is a no-break space and E3 80 80 an ideographic
// space in UTF-8. `Q3` therefore ends before the latter, and the `x` behind it is the second field
// that makes the line count.
TEST(ParseLpstatPrinters, Lines) {
  struct Case {
    const char* name;
    std::string_view output;
    Names want;
  } const cases[] = {
      {"empty", "", {}},
      {"usual lines",
       "Office_Laser accepting requests since Mon 14 Dec 2026 09:12:01 CET\n"
       "Kitchen-TM20 accepting requests since Tue 15 Dec 2026 10:00:00 CET\n",
       {"Office_Laser", "Kitchen-TM20"}},
      {"diagnostics in any case, blanks, one-word lines, repeats",
       "lpstat: No destinations added.\n"
       "\n"
       "   \t  \n"
       "LPSTAT: error\n"
       "  LpStat: indented diagnostic\n"
       "lonely\n"
       "Front accepting requests since today\n"
       "Back accepting requests since today\n"
       "Front accepting requests since yesterday\n",
       {"Front", "Back"}},
      {"case is kept and names differing only in case are distinct",
       "Receipt accepting\nreceipt accepting\n",
       {"Receipt", "receipt"}},
      {"CRLF and no final line feed", "Q1 accepting\r\nQ2 accepting", {"Q1", "Q2"}},
      {"runs of mixed white space, Unicode spaces included",
       "\t Q1 \t\t accepting\nQ2\xC2\xA0"
       "accepting\nQ3\xE3\x80\x80x\n",
       {"Q1", "Q2", "Q3"}},
      {"diagnostic word must start the line", "xlpstat: thing\n", {"xlpstat:"}},
      {"non-ASCII queue name", "Caf\xC3\xA9 accepting\n", {"Caf\xC3\xA9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseLpstatPrinters(c.output), c.want);
  }
}

// Records the commands and answers with a fixed outcome.
class FakeRunner : public process::Runner {
 public:
  explicit FakeRunner(process::Outcome o) : outcome_(std::move(o)) {}
  process::Outcome Run(const process::Command& command) override {
    calls.push_back(command);
    return outcome_;
  }
  // Kept as copies, so the test can inspect them once the listing has returned.
  std::vector<process::Command> calls;

 private:
  process::Outcome outcome_;
};

// An empty first member means success. Failed puts an error there and still carries output,
// because a failing run may have printed names.
process::Outcome Ok(std::string out) { return {{}, std::move(out)}; }
process::Outcome Failed(std::string why, std::string out) {
  return {Fail(std::move(why)), std::move(out)};
}

// Success or failure matters only when no name was parsed: empty output gives an absent list after
// success and an empty list after failure.
TEST(ListLpstatPrinters, Outcomes) {
  struct Case {
    const char* name;
    process::Outcome outcome;
    std::optional<Names> want;
  } const cases[] = {
      {"success with queues", Ok("A accepting requests\nB accepting requests\n"), Names{"A", "B"}},
      {"success naming no queue is absent", Ok(""), std::nullopt},
      {"success with only junk is absent", Ok("lpstat: nothing\nword\n"), std::nullopt},
      {"lpstat missing is an empty list",
       Failed("exec: \"lpstat\": executable file not found in $PATH", ""), Names{}},
      {"failing run without names is an empty list",
       Failed("exit status 1", "lpstat: Unable to connect to server\n"), Names{}},
      {"failing run that named queues keeps them",
       Failed("exit status 1", "A accepting requests\nlpstat: B: bad\n"), Names{"A"}},
      {"killed at the time limit", Failed("signal: killed", "A accepting\n"), Names{"A"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new runner for each case, so `calls` starts empty and the count below covers one listing.
    FakeRunner runner(c.outcome);
    EXPECT_EQ(ListLpstatPrinters(runner), c.want);
    // Fatal on purpose: with no recorded call, `calls[0]` below would read past the end.
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].program, "lpstat");
    EXPECT_EQ(runner.calls[0].args, Names{"-a"});
    EXPECT_EQ(runner.calls[0].input, "");
    EXPECT_EQ(runner.calls[0].timeout, std::chrono::milliseconds(4000));
  }
}

}  // namespace
}  // namespace tarnwick::printer_discovery

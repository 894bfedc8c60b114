// The agent SIGKILLed at random moments over hundreds of jobs, against a store that loses almost a
// third of the acknowledgements, each time started again on the same settings folder. A job
// whose acknowledgement was lost comes back after the restart, when only the printed-jobs journal
// remembers it: every job must reach the printer, once, and end up acknowledged as printed.
//
// One moment cannot be covered: a kill after the printer took a job and before the journal line
// is written (microseconds, longer when the scheduler switches to the printer right then). Such a
// job prints again after the restart, and it is necessarily the last print of the killed run, so
// a second copy is allowed there, rarely, and nowhere else.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/agent_run.h"
#include "support/simulator.h"
#include "testing/status_printer.h"

namespace tarnwick::faults {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kJobs = 300;

std::set<std::string> ConfirmedTokens(const Simulator& store) {
  std::set<std::string> out;
  for (const auto& a : store.Acks())
    if (a.value("http_status", 0) == 200 && a.value("success", false))
      out.insert(a.value("job_token", ""));
  return out;
}

// The agent's starts and journal lines, and the lines about one job, for a failure's report.
std::string HistoryOf(const std::string& log, const std::string& token) {
  std::istringstream lines(log);
  std::string out;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("Order #" + token + " ") != std::string::npos ||
        line.find("journal") != std::string::npos || line.find(" started") != std::string::npos)
      out += line + "\n";
  }
  return out;
}

TEST(JournalFaults, RandomKillsLoseNoJobAndRepeatOnlyAKilledRunsLastPrint) {
  TempDir dir;
  // A printer that answers status checks at once: every restarted agent asks before its first job,
  // and a silent printer would cost each short run half a second.
  testing::StatusPrinter printer;
  ASSERT_GT(printer.Port(), 0);
  json::Value jobs = json::Value::array();
  for (std::size_t i = 0; i < kJobs; ++i) jobs.push_back(RawJob("kill-" + std::to_string(i)));
  // Slow replies stretch each job to tens of milliseconds, so kills fall on all of its steps.
  Simulator store(
      dir, jobs, 2,
      {"-ack-fail-rate", "0.15", "-ack-cut-rate", "0.15", "-seed", "11", "-delay-ms", "25"});
  ASSERT_TRUE(store.Started()) << store.Output();

  // Kills land anywhere: before the first poll, amid a batch, between a print and its
  // acknowledgement, during an append.
  std::mt19937 rng(20261220);
  std::uniform_int_distribution<int> alive_ms(30, 700);
  int kills = 0;
  std::vector<std::size_t> run_ends;  // jobs the printer had when each killed run was reaped
  const auto deadline = Clock::now() + 200s;
  AgentRun agent(dir);
  const json::Value settings = PairedSettings(store.URL(), printer.Port());
  while (ConfirmedTokens(store).size() < kJobs * 3 / 4 && Clock::now() < deadline) {
    agent.Start(kills == 0 ? settings : json::Value());  // later starts keep the saved file
    std::this_thread::sleep_for(std::chrono::milliseconds(alive_ms(rng)));
    agent.Kill();
    ++kills;
    run_ends.push_back(printer.Jobs().size());
  }
  // Kills go on for three quarters of the jobs; the last run finishes the queue.
  agent.Start(json::Value());
  ASSERT_TRUE(integration::WaitUntil([&] { return ConfirmedTokens(store).size() >= kJobs; },
                                     std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::max(deadline - Clock::now(), Clock::duration(60s)))))
      << ConfirmedTokens(store).size() << " of " << kJobs << " confirmed after " << kills
      << " kills\n"
      << agent.Log().substr(0, 4000);
  EXPECT_EQ(agent.Stop(), 0) << agent.Output();

  const auto printed = printer.Jobs();
  std::map<std::string, std::vector<std::size_t>> copies;  // payload: its places in print order
  for (std::size_t i = 0; i < printed.size(); ++i) copies[printed[i]].push_back(i);
  std::size_t reprinted = 0;
  for (std::size_t i = 0; i < kJobs; ++i) {
    const std::string token = "kill-" + std::to_string(i);
    SCOPED_TRACE(token);
    const auto& at = copies[RawJobPayload(token)];
    ASSERT_GE(at.size(), 1u);
    if (at.size() == 1) continue;
    ++reprinted;
    EXPECT_EQ(at.size(), 2u);
    // The last print of a run, give or take the printer noting it just after the kill.
    const bool at_a_kill = std::any_of(run_ends.begin(), run_ends.end(), [&](std::size_t end) {
      return at[0] + 1 == end || at[0] == end;
    });
    EXPECT_TRUE(at_a_kill) << "first print " << at[0] << " of " << printed.size() << "\n"
                           << HistoryOf(agent.Log(), token);
  }
  EXPECT_LE(reprinted, 4u);
  for (const auto& a : store.Acks()) EXPECT_EQ(a.value("success", false), true) << a;

  // The restarts really leaned on the journal: jobs printed before a kill were confirmed after it.
  const std::size_t confirmed = agent.CountInLog("Deduplicated already-printed job");
  EXPECT_GT(confirmed, 0u);
  EXPECT_EQ(agent.CountInLog("printed-jobs journal unreadable"), 0u);
  EXPECT_GE(kills, 10);
  EXPECT_GT(agent.CountInLog(" printed job(s) remembered"), 0u);
  std::cout << kills << " kills, " << printed.size() << " printer connections (cut-off ones "
            << "included) for " << kJobs << " jobs, " << reprinted
            << " printed again after a kill right behind the print, " << confirmed
            << " confirmations without a print\n";
}

// A FIFO where the journal should be would block an open that waits for a writer: the agent must
// start, say so once in its log and on the page, and still print each job once in this run while
// the store delivers jobs again after lost acknowledgements.
TEST(JournalFaults, AFifoJournalBlocksNothingAndJobsPrintOnce) {
  TempDir dir;
  testing::StatusPrinter printer;
  ASSERT_GT(printer.Port(), 0);
  json::Value jobs = json::Value::array();
  for (int i = 0; i < 6; ++i) jobs.push_back(RawJob("fifo-" + std::to_string(i)));
  Simulator store(dir, jobs, 2, {"-ack-fail-rate", "0.5", "-seed", "7"});
  ASSERT_TRUE(store.Started()) << store.Output();
  std::filesystem::create_directories(dir / "cfg");
  ASSERT_EQ(::mkfifo((dir / "cfg/printed-jobs.journal").c_str(), 0600), 0);

  AgentRun agent(dir);
  agent.Start(PairedSettings(store.URL(), printer.Port()));
  ASSERT_TRUE(agent.WaitForWebUI()) << agent.Output();
  ASSERT_TRUE(
      integration::WaitUntil([&] { return ConfirmedTokens(store).size() >= jobs.size(); }, 60s))
      << agent.Log().substr(0, 4000);
  const WebReply status = agent.Get("/api/status");
  EXPECT_EQ(agent.Stop(), 0) << agent.Output();

  EXPECT_EQ(agent.CountInLog("printed-jobs journal unreadable"), 1u) << agent.Log();
  EXPECT_EQ(agent.CountInLog("is a FIFO, not a regular file"), 1u) << agent.Log();
  EXPECT_NE(status.body["status"].value("journal_warning", "").find("is a FIFO"), std::string::npos)
      << status.body;
  std::map<std::string, int> copies;
  for (const std::string& payload : printer.Jobs()) ++copies[payload];
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    EXPECT_EQ(copies[RawJobPayload("fifo-" + std::to_string(i))], 1) << i;
  }
  EXPECT_GT(agent.CountInLog("Deduplicated already-printed job"), 0u);
}

}  // namespace
}  // namespace tarnwick::faults

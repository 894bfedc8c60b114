// A thousand jobs through a store that loses almost a third of the acknowledgements, half of
// them answered 500 and half cut off in the middle of the reply: every job must reach the
// printer exactly once and end up acknowledged as printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <string>

#include "support/agent_run.h"
#include "support/simulator.h"

namespace tarnwick::faults {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kJobs = 1000;
constexpr std::string_view kLostFirst =
    "[WARN] Printed locally, but ACK failed (protected by dedupe): ";
constexpr std::string_view kConfirmed = "[INFO] Deduplicated already-printed job and confirmed ACK";

TEST(AckFaults, LostAcknowledgementsNeverPrintTwiceAndEveryJobEndsPrinted) {
  TempDir dir;
  integration::FakePrinter printer;
  ASSERT_GT(printer.Port(), 0);
  json::Value jobs = json::Value::array();
  std::set<std::string> tokens;
  for (std::size_t i = 0; i < kJobs; ++i) {
    const std::string token = "ack-fault-" + std::to_string(i);
    jobs.push_back(RawJob(token));
    tokens.insert(token);
  }
  // Full batches of five follow each other at once; only the tail waits for the interval.
  Simulator store(dir, jobs, 2, {"-ack-fail-rate", "0.15", "-ack-cut-rate", "0.15", "-seed", "7"});
  ASSERT_TRUE(store.Started()) << store.Output();
  AgentRun agent(dir);
  agent.Start(PairedSettings(store.URL(), printer.Port()));

  // Done when every job has had a successful acknowledgement.
  std::map<std::string, int> confirmed;
  ASSERT_TRUE(integration::WaitUntil(
      [&] {
        confirmed.clear();
        for (const auto& a : store.Acks())
          if (a.value("http_status", 0) == 200) ++confirmed[a.value("job_token", "")];
        return confirmed.size() >= tokens.size();
      },
      240s))
      << confirmed.size() << " of " << kJobs << " confirmed\n"
      << agent.Log().substr(0, 4000);
  // Hundreds of broken-off replies leave no connection behind: between two polls the agent
  // holds one socket, its web UI listener.
  const auto sockets = [&] {
    const auto files = OpenFiles(agent.Pid());
    return std::count_if(files.begin(), files.end(),
                         [](const std::string& f) { return f.starts_with("socket:"); });
  };
  EXPECT_TRUE(integration::WaitUntil([&] { return sockets() == 1; }, 10s))
      << sockets() << " sockets open";
  // The agent logs an outcome just after the store has answered: let the last ones land.
  integration::WaitUntil(
      [&] {
        return agent.CountInLog(kConfirmed) == agent.CountInLog(kLostFirst) &&
               agent.CountInLog("[INFO] Printed Order #") + agent.CountInLog(kLostFirst) >= kJobs;
      },
      10s);
  EXPECT_EQ(agent.Stop(), 0);

  // Printed exactly once each.
  const auto printed = printer.Jobs();
  std::map<std::string, int> copies;
  for (const auto& p : printed) ++copies[p];
  EXPECT_EQ(printed.size(), tokens.size());
  for (const auto& t : tokens) {
    SCOPED_TRACE(t);
    EXPECT_EQ(copies[RawJobPayload(t)], 1);
  }

  // Only ever reported as printed; the faults really happened, about as often as asked.
  std::size_t failed = 0, cut = 0, total = 0;
  for (const auto& a : store.Acks()) {
    ++total;
    EXPECT_EQ(a.value("success", false), true) << a;
    EXPECT_EQ(a.value("error", "?"), "") << a;
    if (a.value("http_status", 0) == 500) (a.value("cut", false) ? cut : failed) += 1;
  }
  EXPECT_GT(failed, 0u);
  EXPECT_GT(cut, 0u);
  const double lost = static_cast<double>(failed + cut) / static_cast<double>(total);
  EXPECT_GT(lost, 0.2);
  EXPECT_LT(lost, 0.4);
  // A job whose first acknowledgement was lost is confirmed, without a print, once a later
  // delivery's acknowledgement goes through.
  const std::size_t lost_first = agent.CountInLog(kLostFirst);
  EXPECT_EQ(lost_first, agent.CountInLog(kConfirmed));
  EXPECT_EQ(failed + cut, lost_first + agent.CountInLog("[WARN] Deduped job re-ACK failed: "));
  EXPECT_EQ(agent.CountInLog("[INFO] Printed Order #") + lost_first, kJobs);
  std::cout << "acknowledgements: " << total << " (" << failed << " answered 500, " << cut
            << " cut off)\n";
}

}  // namespace
}  // namespace tarnwick::faults

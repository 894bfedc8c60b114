// The real agent against a store simulator that hands out jobs the agent cannot print as they
// are: malformed records among sound ones, jobs that arrive before an output is chosen, and jobs
// offered again after they were printed, refused or found unacknowledgeable. The sound jobs must
// print in order, the others must not hold them up, and none of it may turn into a polling storm.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "support/agent_run.h"
#include "support/simulator.h"

namespace tarnwick::faults {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const json::Value kInvalidJob = {{"job_token", "bad-2"}, {"order_number", "2"}, {"order_id", "x"}};
const json::Value kUntokenedJob = {{"order_number", "3"}, {"locale", "en"}};
const json::Value kNotAnObject = "not a job";
constexpr std::string_view kInvalidError =
    R"(invalid job: json: cannot decode string into field "order_id" of type integer)";

json::Value StatusOf(const AgentRun& agent) {
  const WebReply r = agent.Get("/api/status");
  return r.status == 200 && r.body.contains("status") ? r.body["status"] : json::Value();
}

std::vector<std::string> AckSummary(const Simulator& store) {
  std::vector<std::string> out;
  for (const auto& a : store.Acks()) {
    out.push_back(a.value("job_token", "") + (a.value("success", false) ? " ok" : " failed: ") +
                  a.value("error", ""));
  }
  return out;
}

// Polls the simulator saw during `window`, starting now.
std::int64_t PollsDuring(const Simulator& store, std::chrono::milliseconds window) {
  const std::int64_t before = store.Polls();
  std::this_thread::sleep_for(window);
  return store.Polls() - before;
}

TEST(JobFaults, MalformedJobsAmongSoundOnesHoldUpNone) {
  TempDir dir;
  integration::FakePrinter printer;
  ASSERT_GT(printer.Port(), 0);
  const json::Value jobs = json::Value::array(
      {RawJob("s1"), kInvalidJob, kUntokenedJob, kNotAnObject, RawJob("s4"), RawJob("s5")});
  Simulator store(dir, jobs, 2, {"-malformed-jobs", "offer"});
  ASSERT_TRUE(store.Started()) << store.Output();
  AgentRun agent(dir);
  agent.Start(PairedSettings(store.URL(), printer.Port()));

  ASSERT_TRUE(printer.WaitForJobs(3)) << agent.Log();
  EXPECT_EQ(printer.Jobs(), (std::vector<std::string>{RawJobPayload("s1"), RawJobPayload("s4"),
                                                      RawJobPayload("s5")}));
  ASSERT_TRUE(integration::WaitUntil([&] { return store.Acks().size() >= 4; })) << agent.Log();
  EXPECT_EQ(AckSummary(store),
            (std::vector<std::string>{"s1 ok", "bad-2 failed: " + std::string(kInvalidError),
                                      "s4 ok", "s5 ok"}));

  // The two that cannot be acknowledged come back on every poll and are reported once.
  const std::int64_t polls = store.Polls();
  ASSERT_TRUE(integration::WaitUntil([&] { return store.Polls() >= polls + 2; })) << agent.Log();
  EXPECT_EQ(agent.CountInLog("[ERROR] Skipped a job that cannot be acknowledged (job_token is "
                             "missing): {\"order_number\":\"3\",\"locale\":\"en\"}"),
            1u)
      << agent.Log();
  EXPECT_EQ(agent.CountInLog("[ERROR] Skipped a job that cannot be acknowledged (not an object): "
                             "\"not a job\""),
            1u)
      << agent.Log();
  EXPECT_EQ(agent.CountInLog("[ERROR] " + std::string(kInvalidError)), 1u) << agent.Log();
  const json::Value s = StatusOf(agent);
  EXPECT_EQ(s.value("state", ""), "connected") << s;
  EXPECT_EQ(s.value("total_printed", -1), 3) << s;
  EXPECT_EQ(s.value("held_jobs", -1), 0) << s;
  EXPECT_EQ(agent.Stop(), 0) << agent.Output();
}

// Paired from the page before any printer is set: the jobs wait with the store, polling goes on
// at its interval, and saving the printer prints them at once.
TEST(JobFaults, JobsWaitForThePrinterToBeSetUpAndPrintWhenItIsSaved) {
  TempDir dir;
  integration::FakePrinter printer;
  ASSERT_GT(printer.Port(), 0);
  json::Value jobs = json::Value::array();
  for (int i = 0; i < 7; ++i) jobs.push_back(RawJob("held-" + std::to_string(i)));
  Simulator store(dir, jobs, 2);
  ASSERT_TRUE(store.Started()) << store.Output();
  AgentRun agent(dir);
  agent.Start(nullptr);  // no settings file: the defaults, network output without an address
  ASSERT_TRUE(agent.WaitForWebUI()) << agent.Output();

  const WebReply paired =
      agent.Post("/api/pair", json::Dump({{"pairing_code", store.PairingCode()}}));
  ASSERT_EQ(paired.status, 200) << paired.body;
  const std::string announced =
      "[ERROR] 5 jobs wait for the printer to be set up: LAN printer IP/host is not configured";
  ASSERT_TRUE(agent.WaitForLog(announced)) << agent.Log();
  json::Value s = StatusOf(agent);
  EXPECT_EQ(s.value("state", ""), "connected") << s;
  EXPECT_EQ(s.value("held_jobs", -1), 5) << s;
  EXPECT_EQ(s.value("output_error", ""), "LAN printer IP/host is not configured") << s;
  // Keys the page relies on, after the ones it had.
  std::vector<std::string> keys;
  for (const auto& [k, v] : s.items()) keys.push_back(k);
  ASSERT_GE(keys.size(), 11u);
  EXPECT_EQ(keys[8], "recent_activity");
  EXPECT_EQ(keys[9], "held_jobs");
  EXPECT_EQ(keys[10], "output_error");

  // The store's 2-second wish paces the polls, full batch or not; the cause is said once.
  const std::int64_t polls = PollsDuring(store, 5s);
  EXPECT_GE(polls, 1);
  EXPECT_LE(polls, 4);
  EXPECT_EQ(agent.CountInLog(announced), 1u);
  EXPECT_TRUE(store.Acks().empty());
  EXPECT_TRUE(printer.Jobs().empty());

  json::Value save = {{"store_url", store.URL()},   {"auth_token", ""},
                      {"output_mode", "lan_9100"},  {"lan_host", "127.0.0.1"},
                      {"lan_port", printer.Port()}, {"poll_interval_sec", 30},
                      {"autostart", false},         {"ui_lang", "en"}};
  const auto saved_at = Clock::now();
  const WebReply saved = agent.Post("/api/config", json::Dump(save));
  ASSERT_EQ(saved.status, 200) << saved.body;
  // The save wakes the loop: no 2-second wait, and the full batch that printed polls again.
  ASSERT_TRUE(printer.WaitForJobs(7, 10s)) << agent.Log();
  const auto took = Clock::now() - saved_at;
  std::vector<std::string> want;
  want.reserve(7);
  for (int i = 0; i < 7; ++i) want.push_back(RawJobPayload("held-" + std::to_string(i)));
  EXPECT_EQ(printer.Jobs(), want);
  ASSERT_TRUE(integration::WaitUntil([&] { return store.Acks().size() >= 7; })) << agent.Log();
  for (const auto& a : store.Acks()) EXPECT_EQ(a.value("success", false), true) << a;
  s = StatusOf(agent);
  EXPECT_EQ(s.value("held_jobs", -1), 0) << s;
  EXPECT_EQ(s.value("output_error", "?"), "") << s;
  EXPECT_EQ(agent.Stop(), 0) << agent.Output();
  std::cout << "held jobs printed "
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
            << " ms after the save\n";
}

// Every job of a full batch is printed on the first poll, then offered again forever: printed
// ones are confirmed, the invalid one refused, the others skipped. Only the first batch printed,
// so the agent polls at the store's interval from then on.
TEST(JobFaults, AStoreThatOffersEverythingAgainGetsNoPollingStorm) {
  TempDir dir;
  integration::FakePrinter printer;
  ASSERT_GT(printer.Port(), 0);
  const json::Value jobs = json::Value::array(
      {RawJob("again-1"), kInvalidJob, kUntokenedJob, kNotAnObject, RawJob("again-5")});
  Simulator store(dir, jobs, 2, {"-redeliver", "all", "-malformed-jobs", "offer"});
  ASSERT_TRUE(store.Started()) << store.Output();
  AgentRun agent(dir);
  agent.Start(PairedSettings(store.URL(), printer.Port()));
  ASSERT_TRUE(printer.WaitForJobs(2)) << agent.Log();
  ASSERT_TRUE(agent.WaitForLog("Deduplicated already-printed job and confirmed ACK"))
      << agent.Log();

  const std::int64_t polls = PollsDuring(store, 6s);
  EXPECT_GE(polls, 2);
  EXPECT_LE(polls, 4);
  EXPECT_EQ(printer.Jobs().size(), 2u);
  EXPECT_EQ(StatusOf(agent).value("state", ""), "connected");
  EXPECT_EQ(agent.Stop(), 0) << agent.Output();
  std::cout << polls << " polls in 6 s with every job offered again\n";
}

}  // namespace
}  // namespace tarnwick::faults

// The real tarnwick-agent, headless in a private HOME, against tarnwick-store-sim and a fake
// receipt printer on 127.0.0.1: what reaches the printer, what the store is told, and what the
// agent logs.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/json.h"
#include "base/text.h"
#include "harness.h"

#ifndef TARNWICK_AGENT_BINARY
#define TARNWICK_AGENT_BINARY ""
#endif
#ifndef TARNWICK_STORE_SIM_BINARY
#define TARNWICK_STORE_SIM_BINARY ""
#endif

namespace tarnwick::integration {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kToken = "it-token-5b7e1c";
constexpr std::string_view kPrinterName = "Test Counter";

// A ready ticket with bytes a text path would damage: NUL, ESC/GS commands, UTF-8.
const std::string kRawTicket = std::string("\x1b@\x1bt\x13") + "Caf\xc3\xa9 \xe2\x82\xac 12.50\n" +
                               std::string("\x00\x01\xff\n\x1dV\x42\x00", 8);

// Each test calls StartStore and then StartAgent, as the agent's settings need the URL that the
// simulator reports. Where a test counts the printed jobs a last time, it does so after the agent
// has stopped, when no more can come.
class AgentAgainstStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.Path().empty());
    ASSERT_GT(printer_.Port(), 0);
  }

  // Starts the simulator with these jobs and extra options; waits until it listens.
  void StartStore(const json::Value& jobs, std::vector<std::string> extra = {},
                  std::int64_t interval = 2) {
    WriteFile(dir_ / "jobs.json", json::Dump(jobs));
    std::vector<std::string> args = {"-listen",       "127.0.0.1:0",
                                     "-token",        std::string(kToken),
                                     "-jobs",         dir_ / "jobs.json",
                                     "-printer-name", std::string(kPrinterName),
                                     "-interval",     std::to_string(interval),
                                     "-ready-file",   dir_ / "store.ready",
                                     "-ack-log",      dir_ / "acks.jsonl"};
    args.insert(args.end(), extra.begin(), extra.end());
    store_ =
        std::make_unique<Process>(BuiltProgram(TARNWICK_STORE_SIM_BINARY, "tarnwick-store-sim"),
                                  args, std::vector<std::string>{}, dir_ / "store.out");
    ASSERT_TRUE(store_->Started());
    // The simulator picks its own port, so its address is known only once the ready file has text
    // in it.
    ASSERT_TRUE(WaitUntil([&] { return !text::IsBlank(ReadFile(dir_ / "store.ready")); }))
        << store_->Output();
    store_url_ = text::Trim(ReadFile(dir_ / "store.ready"));
  }

  // Starts the agent paired with the simulator, printing to the fake printer.
  void StartAgent(std::int64_t interval = 2) {
    json::Value settings = {{"store_url", store_url_},        {"auth_token", std::string(kToken)},
                            {"device_uid", "agent-it000001"}, {"output_mode", "lan_9100"},
                            {"lan_host", "127.0.0.1"},        {"lan_port", printer_.Port()},
                            {"poll_interval_sec", interval}};
    std::filesystem::create_directories(dir_ / "cfg");
    WriteFile(ConfigPath(), json::Dump(settings, json::Indent::TwoSpaces));
    std::filesystem::create_directories(dir_ / "home");
    // HOME and XDG_CONFIG_HOME point into the temporary directory to keep the run away from the
    // settings of the user who starts the tests.
    agent_ = std::make_unique<Process>(
        BuiltProgram(TARNWICK_AGENT_BINARY, "tarnwick-agent"),
        std::vector<std::string>{"-headless", "-config", ConfigPath(), "-addr",
                                 "127.0.0.1:" + std::to_string(FreePort())},
        std::vector<std::string>{"HOME=" + (dir_ / "home"), "XDG_CONFIG_HOME=" + (dir_ / "xdg")},
        dir_ / "agent.out");
    ASSERT_TRUE(agent_->Started());
  }

  std::string ConfigPath() const { return dir_ / "cfg/config.json"; }
  // The agent keeps its log beside the file given with -config, so this path has to follow
  // ConfigPath.
  std::string AgentLog() const { return ReadFile(dir_ / "cfg/agent.log"); }

  // Every acknowledgement the simulator received, in order.
  std::vector<json::Value> Acks() const {
    std::vector<json::Value> out;
    std::istringstream lines(ReadFile(dir_ / "acks.jsonl"));
    for (std::string line; std::getline(lines, line);) {
      // The file may be read while the simulator is writing; a partial last line is skipped and
      // found whole on the next call.
      if (auto v = json::Parse(line)) out.push_back(*v);
    }
    return out;
  }
  // Refused acknowledgements are logged too, with the status they were answered with, so waiting
  // for delivery means counting the 200s and not the lines.
  std::size_t SuccessfulAcks() const {
    std::size_t n = 0;
    for (const auto& a : Acks()) n += a.value("http_status", 0) == 200 ? 1 : 0;
    return n;
  }

  // The agent stops in order on SIGTERM.
  void StopAgent() { ASSERT_EQ(agent_->Stop(), 0) << agent_->Output(); }

  // Reads through both process pointers, so it can be used only after StartStore and StartAgent.
  std::string Diagnostics() const {
    return "agent:\n" + agent_->Output() + "\nstore:\n" + store_->Output();
  }

  // Members are destroyed in reverse order: the agent goes first, then the store and the printer
  // it talks to, and last the directory that holds their files.
  TempDir dir_;
  FakePrinter printer_;
  std::unique_ptr<Process> store_;
  std::unique_ptr<Process> agent_;
  std::string store_url_;
};

// Every job carries the same 29-byte ticket and the same order_id, so tests tell jobs apart by
// token and order number, not by what was printed.
json::Value RawJob(const std::string& token, const std::string& order) {
  return {{"job_token", token},    {"order_id", 7},
          {"order_number", order}, {"locale", "en"},
          {"codepage", "cp858"},   {"escpos_base64", base64::Encode(kRawTicket)}};
}

// The first job must come out as the very bytes it carries, the second as a ticket built from its
// lines. The padded upper-case code page of the second must lead to the same ESC t bytes that open
// kRawTicket.
TEST_F(AgentAgainstStore, RawAndPreviewLineJobsPrintByteExactAndAreAcknowledged) {
  const json::Value jobs = json::Value::array(
      {RawJob("raw-1001", "1001"),
       {{"job_token", "lines-1002"},
        {"order_number", "1002"},
        {"codepage", " CP858 "},
        {"escpos_base64", "not base64!"},  // unusable: the ticket is built from the lines
        {"preview_lines", {"Order #1002", "  2x Coffee", "[--- CUT ---]", "Thanks"}}}});
  StartStore(jobs);
  StartAgent();

  ASSERT_TRUE(printer_.WaitForJobs(2)) << Diagnostics();
  // Each text line gains a newline, the cut marker turns into three newlines and a GS V command,
  // and the same cut ends the ticket. The length of 7 is spelled out because the command ends in a
  // NUL, which a plain literal would drop.
  const std::string built_ticket = std::string("\x1b@\x1bt\x13") + "Order #1002\n  2x Coffee\n" +
                                   std::string("\n\n\n\x1dV\x42\x00", 7) + "Thanks\n" +
                                   std::string("\n\n\n\x1dV\x42\x00", 7);
  EXPECT_EQ(printer_.Jobs(), (std::vector<std::string>{kRawTicket, built_ticket}));

  ASSERT_TRUE(WaitUntil([&] { return SuccessfulAcks() >= 2; })) << Diagnostics();
  const auto acks = Acks();
  // Two successes in exactly two entries show that no acknowledgement was refused or repeated.
  ASSERT_EQ(acks.size(), 2u);
  EXPECT_EQ(acks[0]["job_token"], "raw-1001");
  EXPECT_EQ(acks[1]["job_token"], "lines-1002");
  for (const auto& a : acks) {
    EXPECT_EQ(a["success"], true);
    EXPECT_EQ(a["error"], "");
  }
  // The store can log an acknowledgement before the agent has written its own line, so the log is
  // waited for as well. Jobs are handled in order, so the line for 1001 is there once that for
  // 1002 is.
  ASSERT_TRUE(WaitUntil([&] {
    return AgentLog().find("[INFO] Printed Order #1002 (") != std::string::npos;
  })) << AgentLog();
  EXPECT_NE(AgentLog().find("[INFO] Printed Order #1001 (EN, CP858, " +
                            std::to_string(kRawTicket.size()) +
                            " bytes) -> TCP 127.0.0.1:" + std::to_string(printer_.Port())),
            std::string::npos)
      << AgentLog();
  StopAgent();
  EXPECT_EQ(printer_.Jobs().size(), 2u);
}

// The simulator draws acknowledgement failures from a 64-bit Mersenne Twister seeded with -seed,
// 53 bits per draw; pick a seed whose first draw fails and whose second succeeds.
std::uint64_t SeedFailingOnlyTheFirstAck(double rate) {
  for (std::uint64_t seed = 1; seed < 10000; ++seed) {
    // Dropping 11 of 64 bits leaves 53, which the factor scales into [0, 1). At a rate of 0.5,
    // draws of 0.3 and 0.8 would fit: the first is below the rate and fails, the second passes.
    // The standard fixes this generator's output, so the simulator gets the same draws from the
    // seed.
    std::mt19937_64 rng(seed);
    const double first = static_cast<double>(rng() >> 11) * 0x1.0p-53;
    const double second = static_cast<double>(rng() >> 11) * 0x1.0p-53;
    if (first < rate && second >= rate) return seed;
  }
  return 1;
}

// The ticket prints, its acknowledgement is answered 500 and the store hands the job out again.
// The agent must then recognise the token and acknowledge success without printing, which gives
// two acknowledgements but one ticket.
TEST_F(AgentAgainstStore, LostFirstAcknowledgementPrintsOnceAndIsConfirmedOnRedelivery) {
  StartStore(json::Value::array({RawJob("raw-2001", "2001")}),
             {"-ack-fail-rate", "0.5", "-seed", std::to_string(SeedFailingOnlyTheFirstAck(0.5))});
  StartAgent();

  ASSERT_TRUE(WaitUntil([&] { return SuccessfulAcks() >= 1; })) << Diagnostics();
  const auto acks = Acks();
  ASSERT_EQ(acks.size(), 2u);
  EXPECT_EQ(acks[0]["http_status"], 500);
  EXPECT_EQ(acks[1]["http_status"], 200);
  for (const auto& a : acks) {
    EXPECT_EQ(a["job_token"], "raw-2001");
    EXPECT_EQ(a["success"], true);
  }
  EXPECT_EQ(printer_.Jobs(), std::vector<std::string>{kRawTicket});
  ASSERT_TRUE(WaitUntil([&] {
    return AgentLog().find("Deduplicated already-printed job and confirmed ACK") !=
           std::string::npos;
  })) << AgentLog();
  EXPECT_NE(
      AgentLog().find("[WARN] Printed locally, but ACK failed (protected by dedupe): ack HTTP 500"),
      std::string::npos)
      << AgentLog();
  StopAgent();
  EXPECT_EQ(printer_.Jobs().size(), 1u);
}

TEST_F(AgentAgainstStore, FullBatchPollsAgainAtOnce) {
  json::Value jobs = json::Value::array();
  for (int i = 0; i < 7; ++i) {
    jobs.push_back(RawJob("batch-" + std::to_string(i), std::to_string(3000 + i)));
  }
  // A 60-second interval everywhere: only the immediate re-poll gets the last two jobs out soon.
  StartStore(jobs, {}, 60);
  StartAgent(60);
  // Both limits of 20 s stay well below the 60 s interval, so an agent that slept between the
  // first five jobs and the last two would fail here.
  ASSERT_TRUE(printer_.WaitForJobs(7, 20s)) << Diagnostics();
  ASSERT_TRUE(WaitUntil([&] { return SuccessfulAcks() >= 7; }, 20s)) << Diagnostics();
  StopAgent();
  EXPECT_EQ(printer_.Jobs().size(), 7u);
}

// The delay doubles from the 2 s interval, so the third poll, the first good one, comes about 6 s
// after the first.
TEST_F(AgentAgainstStore, StoreThatFailsThenRecoversIsAnnounced) {
  StartStore(json::Value::array(), {"-fail-polls", "2", "-fail-status", "503"});
  StartAgent();
  // Two failures (2 s, then 4 s of back-off), then a good poll.
  ASSERT_TRUE(WaitUntil([&] {
    return AgentLog().find("Connection restored to store (" + std::string(kPrinterName) + ")") !=
           std::string::npos;
  })) << Diagnostics();
  // One copy is enough for the checks below, since both errors were logged before the recovery
  // that was just waited for.
  const std::string log = AgentLog();
  EXPECT_NE(log.find("[POLLER] error #1 (retry in 2s): poll HTTP 503: "), std::string::npos) << log;
  EXPECT_NE(log.find("[POLLER] error #2 (retry in 4s): poll HTTP 503: "), std::string::npos) << log;
  EXPECT_NE(log.find("[ERROR] Poll error #1 (retry in 2s): poll HTTP 503: "), std::string::npos)
      << log;
  EXPECT_NE(log.find("[INFO] Connection restored to store (Test Counter)"), std::string::npos)
      << log;
  StopAgent();
}

}  // namespace
}  // namespace tarnwick::integration

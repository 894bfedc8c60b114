// The real agent printing raw jobs to a network printer that misbehaves: refuses, resets in the
// middle of a job, stops reading, reads slowly. Each job prints or fails as it should, the store
// is told, and the next job is not affected.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

#include "base/base64.h"
#include "support/agent_run.h"
#include "support/fake_store.h"
#include "support/scripted_printer.h"
#include "testing/pattern.h"

namespace tarnwick::faults {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Kind = PrinterBehaviour::Kind;

constexpr std::size_t kBigJob = 1 << 20;  // far beyond what the socket buffers take in

std::string BigPayload() {
  std::mt19937 rng(42);
  std::string out(kBigJob, '\0');
  for (char& c : out) c = static_cast<char>(rng() & 0xff);
  return out;
}

json::Value RawJob(const std::string& token, const std::string& payload) {
  return {{"job_token", token},
          {"order_number", token},
          {"locale", "en"},
          {"escpos_base64", base64::Encode(payload)}};
}

const std::string kSmall = "\x1b@small job\n\x1dV\x42";

StoreReply Batch(const json::Value& jobs) { return PollReplyWith(jobs, "Printer Faults"); }

// "write to H:P failed after N/M bytes: write tcp L->R: reason" with its numbers taken apart.
struct WriteFailure {
  bool matched = false;
  std::size_t written = 0;
  std::size_t total = 0;
  std::string reason;
};

WriteFailure ParseWriteFailure(const std::string& error, int port) {
  const std::string form("write to 127\\.0\\.0\\.1:" + std::to_string(port) +
                         " failed after ([0-9]+)/([0-9]+) bytes: write tcp 127\\.0\\.0\\.1:[0-9]+->"
                         "127\\.0\\.0\\.1:" +
                         std::to_string(port) + ": (.*)");
  const auto m = testing::WholeMatch(error, form);
  WriteFailure out;
  if (!m) return out;
  out.matched = true;
  out.written = std::stoull(m[1]);
  out.total = std::stoull(m[2]);
  out.reason = m[3];
  return out;
}

struct BatchCase {
  const char* name;
  PrinterBehaviour first;  // what the printer does with the first (big) job
  bool first_prints;
  const char* reason;                     // regex for the failure's last part
  std::size_t least_written;              // the failure reports at least this many bytes written
  std::chrono::milliseconds least, most;  // time from the poll to the first job's outcome
};

// Test names show the case's name, not its bytes.
void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

class PrinterFaults : public ::testing::TestWithParam<BatchCase> {
 protected:
  std::string Diagnostics() const { return agent_.Log() + agent_.Output(); }

  TempDir dir_;
  AgentRun agent_{dir_};
};

// A batch of a big job and a small one: the printer treats the first connection as the case
// says and the second one well.
TEST_P(PrinterFaults, FirstJobMeetsTheFaultAndTheNextPrints) {
  const BatchCase& c = GetParam();
  ScriptedPrinter printer({c.first});
  ASSERT_TRUE(printer.Listening());
  FakeStore store(Batch(json::Value::array()));
  ASSERT_TRUE(store.Listening());
  const std::string big = BigPayload();
  store.Script({Batch(json::Value::array({RawJob("big-1", big), RawJob("small-2", kSmall)}))});
  agent_.Start(PairedSettings(store.URL(), printer.Port()));

  ASSERT_TRUE(store.WaitForAcks(1, 30s)) << Diagnostics();
  const auto took = Clock::now() - store.PollTimes().at(0);
  EXPECT_GE(took, c.least);
  EXPECT_LE(took, c.most);
  ASSERT_TRUE(store.WaitForAcks(2, 30s)) << Diagnostics();
  const auto acks = store.Acks();
  EXPECT_EQ(acks[0].value("job_token", ""), "big-1");
  EXPECT_EQ(acks[0].value("success", !c.first_prints), c.first_prints) << acks[0];
  if (!c.first_prints) {
    const std::string error = acks[0].value("error", "");
    const WriteFailure f = ParseWriteFailure(error, printer.Port());
    ASSERT_TRUE(f.matched) << error;
    EXPECT_EQ(f.total, kBigJob);
    EXPECT_GE(f.written, c.least_written) << error;
    EXPECT_LT(f.written, kBigJob) << error;
    EXPECT_TRUE(testing::WholeMatch(f.reason, c.reason)) << error;
    EXPECT_TRUE(agent_.WaitForLog("[ERROR] Hardware write failed: " + error)) << Diagnostics();
  }
  EXPECT_EQ(acks[1].value("job_token", ""), "small-2");
  EXPECT_EQ(acks[1].value("success", false), true) << acks[1];

  ASSERT_TRUE(printer.WaitForJobs(c.first.kind == Kind::StopReading ? 1 : 2, 10s));
  const auto jobs = printer.Jobs();
  const PrintedJob& second = jobs.back();
  EXPECT_EQ(second.bytes, kSmall);
  EXPECT_TRUE(second.complete);
  if (c.first_prints) {
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_TRUE(jobs[0].bytes == big) << jobs[0].bytes.size() << " bytes arrived";
  }
  EXPECT_EQ(agent_.Stop(), 0) << Diagnostics();
}

INSTANTIATE_TEST_SUITE_P(
    Printers, PrinterFaults,
    ::testing::Values(BatchCase{"ResetInTheMiddleOfAJob",
                                {.kind = Kind::ResetAfter, .bytes = 64 << 10},
                                false,
                                "write: (connection reset by peer|broken pipe)",
                                64 << 10,
                                0ms,
                                5s},
                      // The whole write has one 8-second deadline, counted from the connection.
                      BatchCase{"PrinterThatStopsReading",
                                {.kind = Kind::StopReading},
                                false,
                                "i/o timeout",
                                1,
                                7800ms,
                                11s},
                      BatchCase{"SlowPrinterStillPrints",
                                {.kind = Kind::Slow, .bytes = 16 << 10, .gap = 10ms},
                                true,
                                "",
                                0,
                                1s,
                                7s}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Nothing listens on the printer's port: the job fails with the connect error and is reported
// as failed; once the printer is up, the next job prints.
TEST(PrinterRefuses, JobFailsWithTheConnectErrorAndTheNextPrintsOnceItListens) {
  TempDir dir;
  AgentRun agent(dir);
  const int port = integration::FreePort();
  FakeStore store(Batch(json::Value::array()));
  ASSERT_TRUE(store.Listening());
  store.Script({Batch(json::Value::array({RawJob("refused-1", kSmall)}))});
  agent.Start(PairedSettings(store.URL(), port));

  ASSERT_TRUE(store.WaitForAcks(1, 30s)) << agent.Log();
  const json::Value first = store.Acks().at(0);
  EXPECT_EQ(first.value("success", true), false) << first;
  const std::string error = first.value("error", "");
  const std::string address = "127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(error, "connect " + address + " failed: dial tcp " + address +
                       ": connect: connection refused");
  EXPECT_TRUE(agent.WaitForLog("[ERROR] Hardware write failed: " + error)) << agent.Log();

  ScriptedPrinter printer({}, port);
  ASSERT_TRUE(printer.Listening());
  store.Script({Batch(json::Value::array({RawJob("after-2", kSmall)}))});
  ASSERT_TRUE(store.WaitForAcks(2, 30s)) << agent.Log();
  EXPECT_EQ(store.Acks().at(1).value("success", false), true) << store.Acks().at(1);
  ASSERT_TRUE(printer.WaitForJobs(1, 10s));
  EXPECT_EQ(printer.Jobs().at(0).bytes, kSmall);
  EXPECT_EQ(agent.Stop(), 0) << agent.Log();
}

}  // namespace
}  // namespace tarnwick::faults

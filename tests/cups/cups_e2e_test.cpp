// End to end through a real CUPS: a private cupsd (its own configuration, spool and socket in a
// temporary folder) with a raw queue whose device is a socket backend pointing at a listener in
// this test, driven by the real lp and lpstat. Under CI=true a missing cupsd fails the suite.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/base64.h"
#include "base/json.h"
#include "document/document.h"
#include "http/http.h"
#include "pdf/pdf.h"
#include "poller/agent_job.h"
#include "poller/job_document.h"
#include "printer_discovery/printers.h"
#include "private_cupsd.h"
#include "process/process.h"
#include "spooler/cups.h"
#include "spooler/print_job_testing.h"
#include "testing/agent_key.h"
#include "testing/child_process.h"
#include "testing/fake_printer.h"
#include "testing/files.h"
#include "testing/loopback.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

#ifndef TARNWICK_AGENT_BINARY
#define TARNWICK_AGENT_BINARY ""
#define TARNWICK_STORE_SIM_BINARY ""
#define TARNWICK_SOURCE_DIR ""
#endif

namespace tarnwick::spooler {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kQueue = "TarnwickTest";
constexpr auto kJobWait = 30s;

// Passes every command to the real runner and keeps a copy of it.
class TeeRunner : public process::Runner {
 public:
  process::Outcome Run(const process::Command& command) override {
    calls.push_back(command);
    return process::SystemRunner().Run(command);
  }
  std::vector<process::Command> calls;
};

class CUPSEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = testing::PrivateCupsd::Missing(); !missing.empty()) {
      if (testing::InCI()) FAIL() << missing << " (install cups, cups-client, cups-bsd)";
      GTEST_SKIP() << missing;
    }
    ASSERT_GT(printer_.Port(), 0);
    cupsd_.emplace();
    if (const auto error = cupsd_->Start()) FAIL() << *error;
    if (const auto error = cupsd_->AddRawQueue(kQueue, printer_.Port())) FAIL() << *error;
  }

  std::string Log() const { return cupsd_ ? cupsd_->Log() : std::string(); }

  const testing::TempDir dir_{"tarnwick-cups-road"};
  testing::FakePrinter printer_;
  std::optional<testing::PrivateCupsd> cupsd_;  // last: stopped before the printer goes
};

TEST_F(CUPSEndToEnd, RawBytesArriveUnchanged) {
  // ESC @ (initialise), text, a NUL and a high byte, GS V 66 0 (feed and cut).
  const std::string ticket("\x1b@Order 1024\n\0\xff\x1dV\x42\x00", 18);
  ASSERT_TRUE(NewQueueRawSpooler(kQueue)->Print(BytesJob("Order 1024", ticket)).status);
  const auto got = printer_.Job(0, kJobWait);
  ASSERT_TRUE(got.has_value()) << Log();
  EXPECT_EQ(*got, ticket);
}

TEST_F(CUPSEndToEnd, DriverPDFArrivesUnchangedOnARawQueue) {
  TeeRunner runner;
  const document::NormalizedDocument doc = document::BuildLocalTestDocument(kQueue, "uid-e2e");
  ASSERT_TRUE(NewQueueDocumentSpooler(kQueue, runner)->Print(DocumentJob("Test page", doc)).status);
  // A raw queue takes the 4x6 media options without complaint, so there is no second run.
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(runner.calls[0].args,
            (std::vector<std::string>{"-d", kQueue, "-t", "Test page", "-o", "media=Custom.4x6in",
                                      "-o", "fit-to-page"}));
  const auto got = printer_.Job(0, kJobWait);
  ASSERT_TRUE(got.has_value()) << Log();
  EXPECT_TRUE(got->starts_with("%PDF-"));
  EXPECT_EQ(*got, runner.calls[0].input);
}

TEST_F(CUPSEndToEnd, QueueIsListedAndUnknownQueueFails) {
  const auto names = printer_discovery::ListSystemPrinters();
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(*names, std::vector<std::string>{kQueue});

  const Result<void> r = NewQueueRawSpooler("NoSuchQueue")->Print(BytesJob("job", "x")).status;
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().message.starts_with("CUPS lp(\"NoSuchQueue\") failed: exit status 1 ("))
      << r.error().message;
}

// The whole road of a job: the store simulator hands a sample job to the real agent, which prints
// it through lp into the queue, and the printer behind the queue receives what the job holds.
class StoreJobThroughCUPS : public CUPSEndToEnd {
 protected:
  // Runs the simulator with the jobs of `sample` and an agent with `output_mode` on the queue;
  // returns the first job the printer behind the queue receives, and puts what the agent's page
  // shows for that print into `preview` when one is given.
  std::optional<std::string> PrintSample(const std::string& sample, const std::string& output_mode,
                                         std::string* preview = nullptr) {
    const fs::path work = dir_ / "road";
    fs::create_directories(work);
    const std::string token = "road-token";
    testing::ChildProcess sim(
        TARNWICK_STORE_SIM_BINARY,
        {"-listen", "127.0.0.1:0", "-token", token, "-jobs", sample, "-interval", "2",
         "-ready-file", (work / "store.url").string(), "-ack-log", (work / "acks.jsonl").string()},
        testing::ChildOptions().WithOutputFile((work / "sim.log").string()));
    if (!testing::WaitUntil([&] { return !testing::ReadFile(work / "store.url").empty(); })) {
      ADD_FAILURE() << "simulator did not start: " << testing::ReadFile(work / "sim.log");
      return std::nullopt;
    }
    std::string url = testing::ReadFile(work / "store.url");
    while (!url.empty() && (url.back() == '\n' || url.back() == '\r')) url.pop_back();
    testing::WriteFile(work / "config.json", R"({"store_url":")" + url + R"(","auth_token":")" +
                                                 token + R"(","output_mode":")" + output_mode +
                                                 R"(","windows_printer_name":")" + kQueue +
                                                 R"("})");
    const std::string page = "127.0.0.1:" + std::to_string(testing::FreePort());
    testing::ChildProcess agent(
        TARNWICK_AGENT_BINARY,
        {"-headless", "-config", (work / "config.json").string(), "-addr", page},
        testing::ChildOptions().WithOutputFile((work / "agent.log").string()));
    auto got = printer_.Job(0, kJobWait);
    // The acknowledgement follows the print.
    EXPECT_TRUE(testing::WaitUntil([&] {
      return testing::ReadFile(work / "acks.jsonl").find("\"success\":true") != std::string::npos;
    })) << testing::ReadFile(work / "agent.log");
    if (preview) {
      http::Request request;
      request.url = "http://" + page + "/api/prints/1/preview";
      request.headers = {{testing::kAgentKeyHeader, testing::AgentKey(work)}};
      request.body_limit = std::size_t{32} << 20;
      auto reply = http::NewClient({})->Do({}, request);
      EXPECT_TRUE(reply && reply->status == 200) << (reply ? reply->body : reply.error().message);
      if (reply) *preview = reply->body;
    }
    if (!got) ADD_FAILURE() << testing::ReadFile(work / "agent.log") << Log();
    return got;
  }

  static std::string SamplePath(const char* name) {
    return (fs::path(TARNWICK_SOURCE_DIR) / "tools/store-sim/samples" / name).string();
  }

  static poller::AgentJob FirstJob(const std::string& path) {
    std::vector<poller::AgentJob> jobs;
    auto parsed = json::Parse(testing::ReadFile(path));
    EXPECT_TRUE(parsed);
    if (parsed) {
      for (const auto& value : *parsed) {
        poller::AgentJob job;
        EXPECT_TRUE(json::FromValue(value, job));
        jobs.push_back(job);
      }
    }
    return jobs.empty() ? poller::AgentJob{} : jobs.front();
  }
};

TEST_F(StoreJobThroughCUPS, RawJobArrivesAsTheStoresBytes) {
  const std::string sample = SamplePath("escpos-ticket.json");
  const poller::AgentJob job = FirstJob(sample);
  const auto want =
      base64::Decode(job.esc_pos_base64, base64::Alphabet::Standard, base64::Padding::Required);
  ASSERT_TRUE(want.has_value());
  const auto got = PrintSample(sample, "windows_raw");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, *want);
}

TEST_F(StoreJobThroughCUPS, DriverJobArrivesAsTheRenderedPDF) {
  const std::string sample = SamplePath("receipt-80mm.json");
  const poller::AgentJob job = FirstJob(sample);
  // The sample has no pictures, so the agent's rendering is exactly this one.
  const auto want = pdf::RenderPDF(poller::JobToDocument(job), {});
  ASSERT_TRUE(want.has_value());
  std::string preview;
  const auto got = PrintSample(sample, "windows_gdi", &preview);
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->starts_with("%PDF-"));
  EXPECT_EQ(*got, *want);
  EXPECT_TRUE(preview == *got) << "the preview differs from the PDF the queue received";
}

}  // namespace
}  // namespace tarnwick::spooler

// The real agent against the store simulator and a network printer that answers real-time status
// requests: a stopped printer holds the jobs (not printed, not acknowledged, counted in the status
// with the reason) until it is ready again; a roll near its end prints with one warning; a
// printer that never answers prints as before and is not asked again before the next job.
#include <gtest/gtest.h>

#include <string>

#include "support/agent_run.h"
#include "support/simulator.h"
#include "testing/status_printer.h"

namespace tarnwick::faults {
namespace {

using namespace std::chrono_literals;
using testing::StatusPrinter;

class PrinterStatus : public ::testing::Test {
 protected:
  // Starts the simulator with `jobs` and the agent printing to the status printer.
  void Start(const json::Value& jobs) {
    ASSERT_GT(printer_.Port(), 0);
    store_.emplace(dir_, jobs, 2);
    ASSERT_TRUE(store_->Started()) << store_->Output();
    agent_.Start(PairedSettings(store_->URL(), printer_.Port()));
    ASSERT_TRUE(agent_.WaitForWebUI()) << agent_.Output();
  }

  json::Value Status() const {
    return agent_.Get("/api/status").body.value("status", json::Value());
  }

  bool WaitForStatus(const std::function<bool(const json::Value&)>& done) const {
    return integration::WaitUntil([&] { return done(Status()); });
  }

  std::string Diagnostics() const {
    return "status: " + json::Dump(Status()) + "\nagent log:\n" + agent_.Log();
  }

  TempDir dir_;
  StatusPrinter printer_{testing::kStatusPaperOut};
  std::optional<Simulator> store_;
  AgentRun agent_{dir_};
};

TEST_F(PrinterStatus, StoppedPrinterHoldsJobsUntilReady) {
  Start(json::Value::array({RawJob("held-1"), RawJob("held-2")}));
  ASSERT_TRUE(WaitForStatus([](const json::Value& s) {
    return s.value("held_jobs", 0) == 2 && s.value("printer_state", "") == "paper_out";
  })) << Diagnostics();
  const json::Value held = Status();
  EXPECT_EQ(held.value("output_error", ""), "printer reports: paper out");
  EXPECT_EQ(held.value("printer_detail", ""), "paper out");
  EXPECT_FALSE(held.value("printer_checked_utc", "").empty());
  // Held over several polls: nothing printed, nothing acknowledged, the cause said once.
  const std::int64_t polls = store_->Polls();
  ASSERT_TRUE(integration::WaitUntil([&] { return store_->Polls() >= polls + 2; }));
  EXPECT_TRUE(printer_.Jobs().empty());
  EXPECT_TRUE(store_->Acks().empty());
  EXPECT_EQ(agent_.CountInLog("2 jobs wait for the printer: printer reports: paper out"), 1u)
      << agent_.Log();

  // A test print fails with the same reason and reaches no printer.
  const WebReply test = agent_.Post("/api/test-print", "{}");
  EXPECT_NE(test.status, 200);
  EXPECT_NE(json::Dump(test.body).find("printer reports: paper out"), std::string::npos)
      << json::Dump(test.body);

  printer_.SetAnswers(testing::kStatusReady);
  ASSERT_TRUE(printer_.WaitForJobs(2)) << Diagnostics();
  EXPECT_EQ(printer_.Jobs(),
            (std::vector<std::string>{RawJobPayload("held-1"), RawJobPayload("held-2")}));
  ASSERT_TRUE(integration::WaitUntil([&] {
    std::size_t ok = 0;
    for (const auto& a : store_->Acks()) ok += a.value("success", false) ? 1 : 0;
    return ok == 2;
  })) << Diagnostics();
  ASSERT_TRUE(WaitForStatus([](const json::Value& s) {
    return s.value("held_jobs", -1) == 0 && s.value("printer_state", "") == "ready" &&
           s.value("output_error", "?").empty();
  })) << Diagnostics();
  // Each job was preceded by a status check on a connection of its own.
  const std::string history = printer_.History();
  EXPECT_NE(history.find("sj"), std::string::npos) << history;
  EXPECT_EQ(history.find("jj"), std::string::npos) << history;
}

TEST_F(PrinterStatus, NearEndPrintsWithOneWarning) {
  printer_.SetAnswers(testing::kStatusNearEnd);
  Start(json::Value::array({RawJob("near-1"), RawJob("near-2")}));
  ASSERT_TRUE(printer_.WaitForJobs(2)) << Diagnostics();
  ASSERT_TRUE(WaitForStatus([](const json::Value& s) {
    return s.value("printer_state", "") == "paper_near_end";
  })) << Diagnostics();
  std::size_t warnings = 0;
  for (const auto& a : Status().value("recent_activity", json::Value::array()))
    warnings += a.value("message", "").find("paper near end") != std::string::npos ? 1 : 0;
  EXPECT_EQ(warnings, 1u) << Diagnostics();
  EXPECT_EQ(Status().value("output_error", "?"), "");
}

TEST_F(PrinterStatus, SilentPrinterPrintsAndIsNotAskedAgainSoon) {
  printer_.SetAnswers(testing::kStatusSilent);
  Start(json::Value::array({RawJob("silent-1"), RawJob("silent-2")}));
  ASSERT_TRUE(printer_.WaitForJobs(2)) << Diagnostics();
  EXPECT_EQ(printer_.Jobs(),
            (std::vector<std::string>{RawJobPayload("silent-1"), RawJobPayload("silent-2")}));
  const json::Value s = Status();
  EXPECT_EQ(s.value("printer_state", ""), "unknown") << json::Dump(s);
  EXPECT_EQ(s.value("printer_detail", ""), "no status answer within 500ms");
  // One unanswered check; the jobs after it did not wait for the deadline again.
  EXPECT_EQ(printer_.StatusChecks(), 1u) << printer_.History();
}

}  // namespace
}  // namespace tarnwick::faults

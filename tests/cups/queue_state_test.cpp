// A CUPS queue's state as the agent reads it over IPP, against a private cupsd: stopped with
// cupsdisable (the queue keeps the job), started again with cupsenable (the job prints), and a
// queue the scheduler does not know. Under CI=true a missing cupsd fails the suite.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "printer_status/queue_status.h"
#include "private_cupsd.h"
#include "spooler/cups.h"
#include "spooler/print_job_testing.h"
#include "testing/fake_printer.h"

namespace tarnwick::printer_status {
namespace {

using namespace std::chrono_literals;

constexpr const char* kQueue = "TarnwickStatus";

class QueueState : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = testing::PrivateCupsd::Missing(); !missing.empty()) {
      if (testing::InCI()) FAIL() << missing;
      GTEST_SKIP() << missing;
    }
    ASSERT_GT(printer_.Port(), 0);
    cupsd_.emplace();
    if (auto e = cupsd_->Start()) FAIL() << *e;
    if (auto e = cupsd_->AddRawQueue(kQueue, printer_.Port())) FAIL() << *e;
  }

  testing::FakePrinter printer_;
  std::optional<testing::PrivateCupsd> cupsd_;
};

TEST_F(QueueState, StoppedQueueIsPausedAndKeepsItsJobsUntilStarted) {
  auto s = QueryQueueStatus(kQueue);
  ASSERT_TRUE(s.has_value()) << s.error().message << cupsd_->Log();
  EXPECT_EQ(s->state, PrinterState::Ready) << s->detail;

  ASSERT_EQ(cupsd_->Run("/usr/sbin/cupsdisable", {"-r", "Out for lunch", kQueue}), std::nullopt);
  s = QueryQueueStatus(kQueue);
  ASSERT_TRUE(s.has_value()) << s.error().message;
  EXPECT_EQ(*s, (PrinterStatus{PrinterState::Paused, "queue paused: Out for lunch"}));

  // CUPS takes the job and keeps it while the queue is stopped.
  ASSERT_TRUE(
      spooler::NewQueueRawSpooler(kQueue)->Print(spooler::BytesJob("held", "\x1b@held\n")).status);
  EXPECT_FALSE(printer_.WaitForJobs(1, 1s));

  ASSERT_EQ(cupsd_->Run("/usr/sbin/cupsenable", {kQueue}), std::nullopt);
  const auto job = printer_.Job(0, 30s);
  ASSERT_TRUE(job.has_value()) << cupsd_->Log();
  EXPECT_EQ(*job, "\x1b@held\n");
  s = QueryQueueStatus(kQueue);
  ASSERT_TRUE(s.has_value()) << s.error().message;
  EXPECT_EQ(s->state, PrinterState::Ready) << s->detail;
}

TEST_F(QueueState, QueueThatRejectsJobsIsPausedAndUnknownQueueFails) {
  ASSERT_EQ(cupsd_->Run("/usr/sbin/cupsreject", {kQueue}), std::nullopt);
  const auto s = QueryQueueStatus(kQueue);
  ASSERT_TRUE(s.has_value()) << s.error().message;
  EXPECT_EQ(s->state, PrinterState::Paused) << s->detail;
  EXPECT_TRUE(s->detail.starts_with("queue rejects jobs")) << s->detail;

  const auto missing = QueryQueueStatus("NoSuchQueue");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "CUPS queue \"NoSuchQueue\" not found");
}

}  // namespace
}  // namespace tarnwick::printer_status

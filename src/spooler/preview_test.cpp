/*
 * Checks that the preview output keeps its own copies in order, logs each print and loses nothing
 * under concurrent use. The fixture gathers log lines through a hook, and the tests compare them
 * with what Printed() returns.
 */
#include "spooler/preview.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/thread.h"
#include "log/log.h"
#include "spooler/print_job_testing.h"

namespace tarnwick::spooler {
namespace {

class PreviewSpoolerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log::SetSinks(false, -1);
    // The hook captures the fixture, so TearDown must remove it before the fixture is destroyed.
    // Its lock is needed because prints may log from several threads.
    log::SetHook([this](std::string_view line) {
      std::lock_guard lock(mu_);
      lines_.emplace_back(line);
    });
  }
  void TearDown() override { log::SetHook(nullptr); }

  std::vector<std::string> Lines() {
    std::lock_guard lock(mu_);
    return lines_;
  }

  std::mutex mu_;
  std::vector<std::string> lines_;
};

TEST_F(PreviewSpoolerTest, KeepsPrivateCopiesAndLogsEach) {
  auto p = NewPreviewSpooler();
  EXPECT_EQ(p->Name(), "Preview Only (No Hardware)");
  // The length is given because the text holds a NUL: 1 + 1 + 6 + 1 + 5 = 14 bytes, where a plain
  // literal would stop after 8.
  std::string payload("\x1b@ticket\0bytes", 14);
  ASSERT_TRUE(p->Print(BytesJob("Order #1001", payload)).status);
  payload[0] = 'X';  // the caller's buffer changes; the kept copy must not
  ASSERT_TRUE(p->Print(BytesJob("empty", "")).status);

  const auto printed = p->Printed();
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(printed[0], std::string("\x1b@ticket\0bytes", 14));
  EXPECT_EQ(printed[1], "");

  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("[PREVIEW SPOOLER] doc=Order #1001 bytes=14"), std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("[PREVIEW SPOOLER] doc=empty bytes=0"), std::string::npos) << lines[1];
}

TEST_F(PreviewSpoolerTest, SafeFromSeveralThreads) {
  auto p = NewPreviewSpooler();
  {
    // Scoped so the threads are gone before the counts are read: 4 threads of 50 prints make 200.
    std::vector<Thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 50; ++i) (void)p->Print(BytesJob("job", std::string(1, char('a' + t))));
      });
    }
  }
  EXPECT_EQ(p->Printed().size(), 200u);
  EXPECT_EQ(Lines().size(), 200u);
}

}  // namespace
}  // namespace tarnwick::spooler

// The poller of the job tests: fake settings, store client and outputs around a real poller, and
// the jobs it is given.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/stop.h"
#include "log/log.h"
#include "poller/poller.h"
#include "poller/protocol.h"
#include "poller/testing.h"
#include "testing/temp_dir.h"

namespace tarnwick::poller {

using testing::FakeClient;
using testing::FakeDocumentSpooler;
using testing::FakeSettings;
using testing::FakeSpooler;
using testing::ForwardingDocumentSpooler;
using testing::ForwardingSpooler;
using testing::PairedSettings;

using Output = Result<std::unique_ptr<spooler::Spooler>>;

// A poller whose acknowledgements answer `ack_status` (with `ack_body`) until changed.
struct Rig {
  Rig() {
    client = std::make_shared<FakeClient>([this](StopToken, const http::Request&) {
      return Result<http::Response>(http::Response{ack_status, ack_body});
    });
    poller = Poller::New(settings, client, [this](const config::Config&) -> Output {
      if (!factory_error.empty()) return Fail(factory_error);
      if (driver_mode) return std::make_unique<ForwardingDocumentSpooler>(driver);
      return std::make_unique<ForwardingSpooler>(printer);
    });
  }

  Output RawOutput() { return std::make_unique<ForwardingSpooler>(printer); }
  Output DriverOutput() { return std::make_unique<ForwardingDocumentSpooler>(driver); }

  JobOutcome Process(const Output& output, const AgentJob& job) {
    return poller->ProcessJob(run.get_token(), output, settings.Get(), job);
  }
  std::vector<std::string> Acks() const {
    std::vector<std::string> out;
    for (const auto& r : client->RequestsTo(kAckPath)) out.push_back(r.body);
    return out;
  }
  std::string LastActivity() const {
    const auto s = poller->Snapshot();
    return s.recent_activity.empty() ? "" : s.recent_activity.front().message;
  }

  FakeSettings settings{PairedSettings()};
  FakeSpooler printer{"TCP 192.168.1.50:9100"};
  FakeDocumentSpooler driver{"Driver Printer Label-1"};
  bool driver_mode = false;
  std::string factory_error;
  int ack_status = 200;
  std::string ack_body;
  std::shared_ptr<FakeClient> client;
  std::unique_ptr<Poller> poller;
  StopSource run;
};

inline AgentJob RawJob(std::string token = "job-1001") {
  AgentJob job;
  job.job_token = std::move(token);
  job.order_number = "1001";
  job.locale = "en";
  job.codepage = "cp858";
  job.esc_pos_base64 = base64::Encode(std::string(812, '\x1b'));
  return job;
}

// A journal path taken by what `make` puts there: both jobs print once, and one warning saying
// `said` reaches the log and the status. A file a link points to is left alone.
inline void ExpectUnusableJournalReported(
    const std::function<void(const std::filesystem::path&)>& make, const char* said) {
  namespace fs = std::filesystem;
  tarnwick::testing::TempDir dir("tarnwick-journal");
  const fs::path path = dir / "printed-jobs.journal";
  make(path);
  std::vector<std::string> lines;
  log::SetHook([&](std::string_view line) {
    if (line.find("journal") != std::string_view::npos) lines.emplace_back(line);
  });
  Rig rig;
  rig.poller->UseJournal(path.string());
  EXPECT_EQ(rig.Process(rig.RawOutput(), RawJob("a")), JobOutcome::Printed);
  EXPECT_EQ(rig.Process(rig.RawOutput(), RawJob("a")), JobOutcome::Confirmed);
  log::SetHook({});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("WARNING: printed-jobs journal unreadable"), std::string::npos)
      << lines[0];
  EXPECT_NE(lines[0].find(said), std::string::npos) << lines[0];
  EXPECT_EQ(rig.printer.Writes().size(), 1u);
  EXPECT_EQ(rig.Acks().size(), 2u);
  EXPECT_NE(rig.poller->Snapshot().journal_warning.find(said), std::string::npos);
  if (fs::exists(path.string() + ".elsewhere")) {
    std::ifstream in(path.string() + ".elsewhere");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
  }
}

}  // namespace tarnwick::poller

// Saving settings through the web UI when the process dies or the disk is full. A save must be
// all or nothing: the settings file always loads and holds either the settings before a save or
// the ones it asked for, and a save that cannot be written changes neither the file nor what the
// agent uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "base/thread.h"
#include "config/config.h"
#include "support/agent_run.h"

#ifndef TARNWICK_FSIZE_EXEC
#define TARNWICK_FSIZE_EXEC ""
#endif

namespace tarnwick::faults {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kDeviceUID = "agent-settings-0001";

json::Value InitialSettings() {
  return {{"device_uid", std::string(kDeviceUID)}, {"output_mode", "preview_only"}};
}

// Save number n: every field differs from save n-1 and each value survives sanitising as sent.
// No store URL, so the agent never polls.
json::Value SaveBody(int n) {
  static constexpr const char* kModes[] = {"lan_9100", "preview_only", "windows_raw"};
  return {{"store_url", ""},
          {"auth_token", ""},
          {"output_mode", kModes[n % 3]},
          {"lan_host", "host-" + std::to_string(n)},
          {"lan_port", 1000 + n},
          {"windows_printer_name", "Queue " + std::to_string(n)},
          {"poll_interval_sec", 2 + n % 59},
          {"autostart", false},
          {"ui_lang", n % 2 == 0 ? "en" : "zh"}};
}

// The record `saveBody(n)` is stored as.
config::Config SavedAs(int n) {
  config::Config c;
  EXPECT_TRUE(json::FromValue(SaveBody(n), c));
  c.device_uid = std::string(kDeviceUID);
  return c;
}

config::Config InitialAs() {
  config::Config c;
  c.device_uid = std::string(kDeviceUID);
  c.output_mode = "preview_only";
  return c;
}

TEST(SettingsFaults, KilledDuringSavesLeavesTheOldOrTheNewSettings) {
  constexpr int kSaves = 500;
  TempDir dir;
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> kill_after_ms(5, 150);
  int next = 0;
  config::Config on_disk = InitialAs();  // what the file held before the current round
  bool first = true;
  int rounds = 0, mid_save_new = 0, mid_save_old = 0;
  while (next < kSaves) {
    ++rounds;
    AgentRun agent(dir);
    agent.Start(first ? InitialSettings() : json::Value());
    first = false;
    // The file left by the last kill must load: the agent refuses to start otherwise.
    ASSERT_TRUE(agent.WaitForWebUI()) << agent.Output();

    std::atomic<int> in_flight{-1}, acknowledged{-1};
    std::atomic<bool> stop{false};
    Thread saver([&] {
      for (int n = next; !stop && n < kSaves; ++n) {
        in_flight = n;
        const WebReply r = agent.Post("/api/config", json::Dump(SaveBody(n)), 5s);
        if (r.status != 200) return;  // the agent is gone
        acknowledged = n;
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(kill_after_ms(rng)));
    agent.Kill();
    stop = true;
    saver.join();

    auto store = config::Load(agent.ConfigPath());
    ASSERT_TRUE(store) << store.error().message;
    const config::Config loaded = (*store)->Get();
    const config::Config before = acknowledged >= 0 ? SavedAs(acknowledged) : on_disk;
    const bool is_before = loaded == before;
    const bool is_in_flight = in_flight >= 0 && loaded == SavedAs(in_flight);
    ASSERT_TRUE(is_before || is_in_flight)
        << "round " << rounds << ": acknowledged " << acknowledged << ", in flight " << in_flight
        << ", file:\n"
        << integration::ReadFile(agent.ConfigPath());
    if (in_flight > acknowledged) (is_in_flight ? mid_save_new : mid_save_old) += 1;
    on_disk = loaded;
    next = std::max(next + 1, in_flight + 1);
  }
  std::cout << "settings: " << next << " saves over " << rounds << " killed agents; "
            << mid_save_new + mid_save_old << " kills during a save left the new settings "
            << mid_save_new << " times and the old ones " << mid_save_old << " times\n";
}

// A file size limit below the size of the new settings file stands in for a full disk.
TEST(SettingsFaults, SaveThatCannotBeWrittenReturnsTheErrorAndChangesNothing) {
  constexpr std::size_t kLimit = 4096;
  TempDir dir;
  AgentRun agent(dir);
  agent.Start(InitialSettings(),
              {integration::BuiltProgram(TARNWICK_FSIZE_EXEC, "faults-fsize-exec"),
               std::to_string(kLimit)});
  ASSERT_TRUE(agent.WaitForWebUI()) << agent.Output();

  json::Value small = SaveBody(1);
  ASSERT_EQ(agent.Post("/api/config", json::Dump(small)).status, 200);
  const std::string file_before = integration::ReadFile(agent.ConfigPath());

  json::Value big = SaveBody(2);
  big["auth_token"] = std::string(kLimit, 't');  // within the token's own limit
  const WebReply refused = agent.Post("/api/config", json::Dump(big));
  EXPECT_EQ(refused.status, 500) << refused.body;
  const std::string error = refused.body.value("error", "");
  EXPECT_NE(error.find(agent.ConfigPath() + ".tmp: file too large"), std::string::npos) << error;

  // Neither the file nor the settings in use have changed.
  EXPECT_EQ(integration::ReadFile(agent.ConfigPath()), file_before);
  const WebReply status = agent.Get("/api/status");
  ASSERT_EQ(status.status, 200);
  EXPECT_EQ(status.body["config"].value("lan_host", ""), "host-1") << status.body;
  EXPECT_EQ(status.body["config"].value("lan_port", 0), 1001) << status.body;

  // The agent goes on; a save that fits works again.
  EXPECT_TRUE(agent.Alive());
  ASSERT_EQ(agent.Post("/api/config", json::Dump(SaveBody(3))).status, 200);
  auto store = config::Load(agent.ConfigPath());
  ASSERT_TRUE(store) << store.error().message;
  EXPECT_EQ((*store)->Get(), SavedAs(3));
  EXPECT_EQ(agent.Stop(), 0) << agent.Output();
}

}  // namespace
}  // namespace tarnwick::faults

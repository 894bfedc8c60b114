// The agent's shared parts in one process — settings store, poller and web UI server — while the
// poll loop prints a stream of jobs from the store simulator to a network printer, and several
// clients at once ask for the status, save settings, print test tickets and ask for polls. Built
// with ThreadSanitizer this shows the locking; in every build it shows nothing is lost or
// mixed up.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/base64.h"
#include "base/json.h"
#include "base/thread.h"
#include "config/config.h"
#include "harness.h"
#include "http/http.h"
#include "log/log.h"
#include "poller/poller.h"
#include "store-sim/server.h"
#include "webui/http_host.h"
#include "webui/server.h"

namespace tarnwick {
namespace {

// The key the in-process server takes; its requests carry it.
constexpr std::string_view kPageKey =
    "5e1f0c3a9b7d2e4f6a8c0b1d3e5f7a9c2b4d6e8f0a1c3e5b7d9f1a3c5e7b9d0f";

using namespace std::chrono_literals;

constexpr std::string_view kToken = "concurrency-token-77";
constexpr int kJobs = 150;
constexpr int kClientsPerKind = 2;
constexpr int kRequestsPerClient = 25;

std::string JobPayload(int i) { return "JOB " + std::to_string(i) + "\n"; }

// No printer queues, no LAN, no login item: nothing outside the process is touched.
webui::Services FakeServices() {
  return webui::Services{
      .list_printers =
          [] {
            return Result<std::optional<std::vector<std::string>>>(
                std::vector<std::string>{"Queue A"});
          },
      .scan_lan = [](const printer_discovery::ScanContext&,
                     std::int64_t) { return std::vector<printer_discovery::DiscoveredPrinter>{}; },
      .set_autostart = [](bool) { return Result<void>(); },
      .now = {},
  };
}

TEST(AgentConcurrency, StatusSavesTestPrintsAndPollsDuringABatchStream) {
  http::GlobalInit();
  log::SetSinks(false, -1);
  std::atomic<int> log_lines{0};
  log::SetHook([&](std::string_view) { ++log_lines; });

  integration::TempDir dir;
  integration::FakePrinter printer;
  ASSERT_GT(printer.Port(), 0);

  std::vector<json::Value> jobs;
  jobs.reserve(kJobs);
  for (int i = 0; i < kJobs; ++i) {
    jobs.push_back({{"job_token", "c-" + std::to_string(i)},
                    {"order_number", std::to_string(i)},
                    {"escpos_base64", base64::Encode(JobPayload(i))}});
  }
  storesim::Options sim_options;
  sim_options.token = std::string(kToken);
  sim_options.host = "127.0.0.1";
  sim_options.port = 0;
  sim_options.interval_sec = 2;
  sim_options.ack_fail_rate = 0.2;  // some jobs come back and are confirmed without a print
  storesim::Server sim(sim_options, std::move(jobs));
  auto sim_url = sim.Start();
  ASSERT_TRUE(sim_url) << sim_url.error().message;

  // The settings every save sends, apart from the fields it varies.
  const auto settings = [&](int interval, const std::string& lang) {
    return json::Value{{"store_url", *sim_url},      {"auth_token", std::string(kToken)},
                       {"output_mode", "lan_9100"},  {"lan_host", "127.0.0.1"},
                       {"lan_port", printer.Port()}, {"poll_interval_sec", interval},
                       {"autostart", false},         {"ui_lang", lang}};
  };
  const std::string config_path = dir / "cfg/config.json";
  std::filesystem::create_directories(dir / "cfg");
  integration::WriteFile(config_path, json::Dump(settings(2, "en")));
  auto store = config::Load(config_path);
  ASSERT_TRUE(store) << store.error().message;

  auto poller = poller::Poller::New(**store, nullptr, nullptr);
  auto server = webui::Server::New(**store, *poller, std::string(kPageKey), FakeServices());
  webui::Host host(server->Handler(), {}, server->Screen());
  auto port = host.Bind("127.0.0.1:0");
  ASSERT_TRUE(port) << port.error().message;
  Thread serving([&] { (void)host.Serve(); });
  StopSource run;
  Thread polling([&] { poller->Run(run.get_token()); });

  std::atomic<int> failures{0}, test_prints{0};
  std::vector<Thread> clients;
  const auto client = [&](auto request) {
    return [&, request] {
      httplib::Client c("127.0.0.1", *port);
      c.set_default_headers({{"X-Agent-Key", std::string(kPageKey)}});
      c.set_read_timeout(20, 0);
      for (int i = 0; i < kRequestsPerClient; ++i) {
        const auto r = request(c, i);
        if (!r || r->status != 200) ++failures;
      }
    };
  };
  for (int k = 0; k < kClientsPerKind; ++k) {
    clients.emplace_back(client([](httplib::Client& c, int) { return c.Get("/api/status"); }));
    clients.emplace_back(client([&, k](httplib::Client& c, int i) {
      return c.Post("/api/config", json::Dump(settings(2 + (i + k) % 3, i % 2 ? "zh" : "en")),
                    "application/json");
    }));
    clients.emplace_back(client([&](httplib::Client& c, int) {
      auto r = c.Post("/api/test-print", "", "application/json");
      if (r && r->status == 200) ++test_prints;
      return r;
    }));
    clients.emplace_back(
        client([](httplib::Client& c, int) { return c.Post("/api/poll-now", "", "text/plain"); }));
  }
  clients.clear();  // joins
  EXPECT_EQ(failures, 0);

  // The stream goes on to the end: every job printed once, besides the test tickets.
  const std::size_t want = kJobs + static_cast<std::size_t>(test_prints);
  EXPECT_TRUE(printer.WaitForJobs(want, 60s)) << printer.Jobs().size() << " of " << want;
  EXPECT_TRUE(integration::WaitUntil([&] { return sim.Queue().State()["pending"] == 0; }, 60s))
      << sim.Queue().State().dump();

  run.request_stop();
  polling.join();
  EXPECT_TRUE(host.Shutdown(2s));
  serving.join();
  sim.Stop();

  std::multiset<std::string> printed;
  for (const auto& j : printer.Jobs()) printed.insert(j);
  for (int i = 0; i < kJobs; ++i) EXPECT_EQ(printed.count(JobPayload(i)), 1u) << i;
  EXPECT_EQ(poller->Snapshot().total_printed, kJobs);
  // What the agent uses is what the file holds.
  auto reloaded = config::Load(config_path);
  ASSERT_TRUE(reloaded) << reloaded.error().message;
  EXPECT_EQ((*reloaded)->Get(), (*store)->Get());
  EXPECT_GT(log_lines, 0);
  log::SetHook({});
}

}  // namespace
}  // namespace tarnwick

// Pairing and a settings save sent at the same moment, many times over: each is one
// read-modify-write on the store (the pairing's made by the poll loop once the store accepted
// the code), so the pairing's new token survives a save that keeps "the saved token", and the
// save's printer survives a pairing that keeps "the other settings".
#include <gtest/gtest.h>
#include <httplib.h>

#include <barrier>
#include <filesystem>
#include <string>
#include <thread>

#include "base/base64.h"
#include "base/json.h"
#include "base/thread.h"
#include "config/config.h"
#include "harness.h"
#include "log/log.h"
#include "poller/poller.h"
#include "poller/testing.h"
#include "testing/wait.h"
#include "webui/http_host.h"
#include "webui/server.h"

namespace tarnwick {
namespace {

// The key the in-process server takes; its requests carry it.
constexpr std::string_view kPageKey =
    "5e1f0c3a9b7d2e4f6a8c0b1d3e5f7a9c2b4d6e8f0a1c3e5b7d9f1a3c5e7b9d0f";

constexpr int kRounds = 200;

webui::Services QuietServices() {
  return webui::Services{
      .list_printers = [] { return Result<std::optional<std::vector<std::string>>>(); },
      .scan_lan = [](const printer_discovery::ScanContext&,
                     std::int64_t) { return std::vector<printer_discovery::DiscoveredPrinter>{}; },
      .set_autostart = [](bool) { return Result<void>(); },
      .now = {},
  };
}

TEST(AgentConcurrency, PairAndSaveAtOnceLoseNothing) {
  log::SetSinks(false, -1);
  integration::TempDir dir;
  config::Config initial;
  initial.output_mode = "preview_only";
  config::Store store(dir / "cfg/config.json", initial);
  // A store that accepts every token and has no jobs.
  auto accepting = std::make_shared<poller::testing::FakeClient>(
      [](StopToken, const http::Request&) -> Result<http::Response> {
        return http::Response{200, "{}"};
      });
  auto poller = poller::Poller::New(store, accepting, nullptr);
  Thread polling([&](StopToken stop) { poller->Run(stop); });
  // Pairing codes are taken once the loop runs: its first pass leaves "starting".
  ASSERT_TRUE(testing::WaitUntil([&] { return poller->Snapshot().state != "starting"; }));
  auto server = webui::Server::New(store, *poller, std::string(kPageKey), QuietServices());
  webui::Host host(server->Handler(), {}, server->Screen());
  auto port = host.Bind("127.0.0.1:0");
  ASSERT_TRUE(port) << port.error().message;
  Thread serving([&] { (void)host.Serve(); });

  const auto token = [](int round) { return "tok-" + std::to_string(round); };
  const auto lan_host = [](int round) { return "10.0.0." + std::to_string(round % 250 + 1); };
  std::barrier sync(3);
  const auto client = [&](auto post) {
    return Thread([&, post] {
      httplib::Client c("127.0.0.1", *port);
      c.set_default_headers({{"X-Agent-Key", std::string(kPageKey)}});
      c.set_read_timeout(20, 0);
      for (int round = 0; round < kRounds; ++round) {
        sync.arrive_and_wait();
        const auto r = post(c, round);
        EXPECT_TRUE(r && r->status == 200) << round;
        sync.arrive_and_wait();
      }
    });
  };
  Thread pairing = client([&](httplib::Client& c, int round) {
    const std::string code =
        "TKPAIR:" + base64::Encode(json::Dump(
                        json::Value({{"url", "https://shop.example"}, {"token", token(round)}})));
    return c.Post("/api/pair", json::Dump(json::Value({{"pairing_code", code}})),
                  "application/json");
  });
  Thread saving = client([&](httplib::Client& c, int round) {
    return c.Post("/api/config",
                  json::Dump(json::Value({{"store_url", "https://shop.example"},
                                          {"auth_token", ""},
                                          {"output_mode", "preview_only"},
                                          {"lan_host", lan_host(round)}})),
                  "application/json");
  });
  int lost = 0;
  for (int round = 0; round < kRounds; ++round) {
    sync.arrive_and_wait();
    sync.arrive_and_wait();
    const config::Config now = store.Get();
    if (now.auth_token != token(round) || now.lan_host != lan_host(round)) {
      if (++lost <= 5)
        ADD_FAILURE() << "round " << round << ": token " << now.auth_token << ", host "
                      << now.lan_host;
    }
  }
  EXPECT_EQ(lost, 0) << "changes lost in " << lost << " of " << kRounds << " rounds";
  pairing.join();
  saving.join();
  EXPECT_TRUE(host.Shutdown(std::chrono::seconds(2)));
}

}  // namespace
}  // namespace tarnwick

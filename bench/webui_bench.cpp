// The web UI's status route in process: the router alone (building the reply JSON from the store
// and the poller's snapshot), and a full request over loopback through the HTTP host. Printer
// listing is a fake that answers at once, so neither figure includes lpstat; the whole-process
// figure with a child lpstat comes from bench/agent_process.sh.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "poller/testing.h"
#include "webui/http_host.h"
#include "webui/server.h"

namespace {

using namespace tarnwick;

struct Fixture {
  Fixture() {
    char tmpl[] = "/tmp/tarnwick-webui-bench-XXXXXX";
    dir = ::mkdtemp(tmpl);
    store = std::make_unique<config::Store>(
        dir + "/config.json", poller::testing::PairedSettings("https://shop.example"));
    poller = poller::Poller::New(
        *store, std::make_shared<poller::testing::FakeClient>(),
        [](const config::Config&) -> Result<std::unique_ptr<spooler::Spooler>> {
          return std::unique_ptr<spooler::Spooler>(new poller::testing::FakeSpooler("tcp://x"));
        });
    for (int i = 0; i < 50; ++i)
      poller->addActivity(poller::Level::Info, "job-" + std::to_string(i), "10" + std::to_string(i),
                          "Printed job on tcp://192.168.1.50:9100");
    webui::Services services{
        .list_printers = []() -> Result<std::optional<std::vector<std::string>>> {
          return std::optional<std::vector<std::string>>(
              std::vector<std::string>{"Kitchen", "Bar"});
        },
        .scan_lan = [](const spooler::ScanContext&,
                       std::int64_t) { return std::vector<spooler::DiscoveredPrinter>{}; },
        .set_autostart = [](bool) -> Result<void> { return {}; },
    };
    server = webui::Server::New(*store, *poller, std::move(services));
  }
  ~Fixture() { std::filesystem::remove_all(dir); }

  std::string dir;
  std::unique_ptr<config::Store> store;
  std::unique_ptr<poller::Poller> poller;
  std::unique_ptr<webui::Server> server;
};

void BM_StatusRouter(benchmark::State& state) {
  Fixture f;
  auto handler = f.server->Handler();
  httplib::Request req;
  req.method = "GET";
  req.path = "/api/status";
  for (auto _ : state) {
    httplib::Response res;
    handler(req, res);
    benchmark::DoNotOptimize(res.body);
  }
}
BENCHMARK(BM_StatusRouter);

void BM_StatusOverLoopback(benchmark::State& state) {
  Fixture f;
  webui::Host host(f.server->Handler());
  const int port = host.Bind("127.0.0.1:0").value();
  std::thread serve([&] { (void)host.Serve(); });
  httplib::Client cli("127.0.0.1", port);
  for (auto _ : state) {
    auto res = cli.Get("/api/status");
    if (!res || res->status != 200) state.SkipWithError("status request failed");
    benchmark::DoNotOptimize(res);
  }
  host.Shutdown(std::chrono::seconds(2));
  serve.join();
}
BENCHMARK(BM_StatusOverLoopback)->UseRealTime();

}  // namespace

// The web UI's status route in process: the router alone (building the reply JSON from the store
// and the poller's snapshot), a full request over loopback through the HTTP host, and the same
// request while one local client holds 200 connections open, silent or trickling their header a
// byte at a time (reopened as the host closes them, as a persistent client would). Printer
// listing is a fake that answers at once, so neither figure includes lpstat; the whole-process
// figure with a child lpstat comes from bench/agent_process.sh.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "base/thread.h"
#include "poller/testing.h"
#include "testing/loopback.h"
#include "webui/http_host.h"
#include "webui/server.h"

namespace {

using namespace tarnwick;

// The key the server takes; every request carries it, as the page's requests do.
constexpr std::string_view kPageKey =
    "6b2d4f6a8c0e1a3c5e7f9b1d3f5a7c9e0b2d4f6a8c1e3a5c7e9f0b2d4f6a8c1e";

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
      poller->AddActivity(poller::Level::Info, "job-" + std::to_string(i), "10" + std::to_string(i),
                          "Printed job on tcp://192.168.1.50:9100");
    webui::Services services{
        .list_printers = []() -> Result<std::optional<std::vector<std::string>>> {
          return std::optional<std::vector<std::string>>(
              std::vector<std::string>{"Kitchen", "Bar"});
        },
        .scan_lan =
            [](const printer_discovery::ScanContext&, std::int64_t) {
              return std::vector<printer_discovery::DiscoveredPrinter>{};
            },
        .set_autostart = [](bool) -> Result<void> { return {}; },
        .now = {},
    };
    server = webui::Server::New(*store, *poller, std::string(kPageKey), std::move(services));
  }
  ~Fixture() { std::filesystem::remove_all(dir); }

  std::string dir;
  std::unique_ptr<config::Store> store;
  std::unique_ptr<poller::Poller> poller;
  std::unique_ptr<webui::Server> server;
};

void BmStatusRouter(benchmark::State& state) {
  Fixture f;
  auto handler = f.server->Handler();
  webui::Request req;
  req.method = "GET";
  req.path = "/api/status";
  req.headers.emplace("Host", "127.0.0.1");
  req.headers.emplace("X-Agent-Key", std::string(kPageKey));
  for (auto _ : state) {
    webui::Response res;
    handler(req, res);
    benchmark::DoNotOptimize(res.body);
  }
}
BENCHMARK(BmStatusRouter);

void BmStatusOverLoopback(benchmark::State& state) {
  Fixture f;
  webui::Host host(f.server->Handler(), {}, f.server->Screen());
  const int port = host.Bind("127.0.0.1:0").value();
  std::thread serve([&] { (void)host.Serve(); });
  httplib::Client cli("127.0.0.1", port);
  cli.set_default_headers({{"X-Agent-Key", std::string(kPageKey)}});
  for (auto _ : state) {
    auto res = cli.Get("/api/status");
    if (!res || res->status != 200) state.SkipWithError("status request failed");
    benchmark::DoNotOptimize(res);
  }
  host.Shutdown(std::chrono::seconds(2));
  serve.join();
}
BENCHMARK(BmStatusOverLoopback)->UseRealTime();

// `count` connections held open; with `trickle` each gets one more header byte every 50 ms.
class SlowClients {
 public:
  SlowClients(int port, int count, bool trickle) : port_(port) {
    for (int i = 0; i < count; ++i) fds_.push_back(tarnwick::testing::ConnectLoopback(port_));
    thread_ = Thread([this, trickle](StopToken stop) {
      const std::string head = "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: ";
      std::vector<std::size_t> sent(fds_.size(), 0);
      while (!stop.stop_requested()) {
        for (std::size_t i = 0; i < fds_.size(); ++i) {
          char probe;
          const bool closed = fds_[i] < 0 || ::recv(fds_[i], &probe, 1, MSG_DONTWAIT) == 0;
          if (closed) {
            if (fds_[i] >= 0) ::close(fds_[i]);
            fds_[i] = tarnwick::testing::ConnectLoopback(port_);
            sent[i] = 0;
          } else if (trickle) {
            const char byte = sent[i] < head.size() ? head[sent[i]] : 'p';
            if (::send(fds_[i], &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) ++sent[i];
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
  }
  ~SlowClients() {
    thread_ = {};
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }

 private:
  int port_;
  std::vector<int> fds_;
  Thread thread_;
};

// Arg 0: 200 silent connections; 1: 200 trickling ones.
void BmStatusWithSlowClients(benchmark::State& state) {
  Fixture f;
  webui::Host host(f.server->Handler(), {}, f.server->Screen());
  const int port = host.Bind("127.0.0.1:0").value();
  std::thread serve([&] { (void)host.Serve(); });
  {
    SlowClients slow(port, 200, state.range(0) == 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double max_ms = 0;
    for (auto _ : state) {
      const auto t0 = std::chrono::steady_clock::now();
      httplib::Client cli("127.0.0.1", port);
      cli.set_read_timeout(std::chrono::seconds(30));
      cli.set_default_headers({{"X-Agent-Key", std::string(kPageKey)}});
      auto res = cli.Get("/api/status");
      if (!res || res->status != 200) state.SkipWithError("status request failed");
      benchmark::DoNotOptimize(res);
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - t0;
      max_ms = std::max(max_ms, took.count());
    }
    state.counters["max_ms"] = max_ms;
  }
  host.Shutdown(std::chrono::seconds(2));
  serve.join();
}
BENCHMARK(BmStatusWithSlowClients)
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

}  // namespace

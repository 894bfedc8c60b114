// The local web UI fed whole HTTP requests, as a browser or another local program may send
// them, without sockets: the origin guard first, as the listener applies it, then the page key's
// screen before the body, then the router. The seeds carry the key, so the handlers are reached.
// Store, poller and system services are in-memory stand-ins, so no request reaches the network,
// a printer or the login items. Input layout:
//   METHOD SP TARGET [SP VERSION] LF, header lines "Name: value" LF, an empty line, the body.
#include <httplib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/stop.h"
#include "config/config.h"
#include "fuzz_check.h"
#include "poller/poller.h"
#include "poller/testing.h"
#include "webui/request_guard.h"
#include "webui/server.h"

using namespace tarnwick;

namespace {

// The saved token; no reply may show it.
constexpr std::string_view kSecret = "tok-SECRET-5f3a9c";
// The page key the server takes; the seeds send it.
constexpr std::string_view kPageKey =
    "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff000102030405060708090a0b0c0d0e0f";

std::string_view Chomp(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// The path and query are decoded as the HTTP library decodes them for the host.
webui::Request ParseRequest(std::string_view rest) {
  webui::Request req;
  std::string_view start = Chomp(fuzz::TakeField(rest, '\n'));
  req.method = std::string(fuzz::TakeField(start, ' '));
  const std::string_view target = fuzz::TakeField(start, ' ');
  const std::size_t q = target.find('?');
  req.path = httplib::detail::decode_url(std::string(target.substr(0, q)), false);
  if (q != std::string_view::npos) {
    httplib::detail::parse_query_text(std::string(target.substr(q + 1)), req.params);
  }
  while (!rest.empty()) {
    const std::string_view line = Chomp(fuzz::TakeField(rest, '\n'));
    if (line.empty()) break;
    std::string_view value = line;
    const std::string_view name = fuzz::TakeField(value, ':');
    while (value.starts_with(' ') || value.starts_with('\t')) value.remove_prefix(1);
    req.headers.emplace(std::string(name), std::string(value));
  }
  req.body = std::string(rest);
  return req;
}

std::vector<std::string_view> HeaderValues(const webui::Request& req, const char* name) {
  std::vector<std::string_view> values;
  const auto [first, last] = req.headers.equal_range(name);
  for (auto it = first; it != last; ++it) values.emplace_back(it->second);
  return values;
}

// A folder in memory for the settings file; the store makes it when it saves, and each input
// removes it again, so nothing stays behind.
const std::string& SettingsDir() {
  static const std::string dir = "/dev/shm/tarnwick-webui-fuzz-" + std::to_string(getpid());
  return dir;
}

webui::Services FakeServices() {
  return webui::Services{
      .list_printers = []() -> Result<std::optional<std::vector<std::string>>> {
        return std::vector<std::string>{"Kitchen", "Front_Desk"};
      },
      .scan_lan =
          [](const printer_discovery::ScanContext&, std::int64_t port) {
            return std::vector<printer_discovery::DiscoveredPrinter>{{"192.0.2.7", port, 3}};
          },
      .set_autostart = [](bool enabled) -> Result<void> {
        if (enabled) return Fail("autostart: not in a test");
        return {};
      },
      .now = {},
  };
}

Result<std::unique_ptr<spooler::Spooler>> FakeOutput(const config::Config& cfg) {
  if (cfg.output_mode == "windows_gdi") {
    return std::make_unique<poller::testing::FakeDocumentSpooler>("driver");
  }
  if (cfg.lan_host.empty() && cfg.output_mode == "lan_9100") {
    return Fail("LAN printer IP/host is not configured");
  }
  return std::make_unique<poller::testing::FakeSpooler>("raw");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::AsText(data, size);
  const webui::Request req = ParseRequest(input);

  // Fresh state for every input, so each one replays alone.
  config::Config initial;
  initial.store_url = "https://shop.example";
  initial.auth_token = std::string(kSecret);
  initial.device_uid = "agent-fuzz-0a1b2c3d";
  initial.output_mode = "preview_only";
  config::Store store(SettingsDir() + "/config.json", initial);
  auto client = std::make_shared<poller::testing::FakeClient>(
      [](StopToken, const http::Request&) -> Result<http::Response> {
        return Fail("no network in the fuzzer");
      });
  auto poller = poller::Poller::New(store, client, FakeOutput);
  auto server = webui::Server::New(store, *poller, std::string(kPageKey), FakeServices());

  webui::Response res;
  const webui::GuardHeaders guard{.host = HeaderValues(req, "Host"),
                                  .origin = HeaderValues(req, "Origin"),
                                  .fetch_site = HeaderValues(req, "Sec-Fetch-Site"),
                                  .method = req.method,
                                  .path = req.path,
                                  .fetch_mode = HeaderValues(req, "Sec-Fetch-Mode"),
                                  .fetch_dest = HeaderValues(req, "Sec-Fetch-Dest")};
  if (auto verdict = webui::CheckRequestHeaders(guard)) {
    FUZZ_CHECK(verdict->status == 403 || (verdict->status == 400 && guard.host.size() > 1));
    return 0;
  }
  // Nothing reaches the API without the key; whatever the screen lets through, the router would.
  const bool has_key = input.find(kPageKey) != std::string_view::npos;
  webui::Request head = req;
  head.body.clear();
  if (server->Screen()(head, res)) {
    FUZZ_CHECK(res.status == 401 && req.path.starts_with("/api/"));
    return 0;
  }
  if (req.path.starts_with("/api/")) FUZZ_CHECK(has_key);
  server->Handler()(req, res);
  std::error_code ignored;
  std::filesystem::remove_all(SettingsDir(), ignored);

  // 503: a sound pairing code, with no poll loop here to try it.
  FUZZ_CHECK(res.status == 200 || res.status == 400 || res.status == 404 || res.status == 405 ||
             res.status == 500 || res.status == 503);
  if (res.content_type.starts_with("application/json"))
    FUZZ_CHECK(json::Parse(res.body).has_value());
  if (input.find("SECRET") == std::string_view::npos) {
    FUZZ_CHECK(res.body.find(kSecret) == std::string::npos);
  }
  // Whatever was saved meets the settings' invariants.
  const config::Config now = store.Get();
  FUZZ_CHECK(now.lan_port >= 1 && now.lan_port <= 65535);
  FUZZ_CHECK(now.poll_interval_sec >= 2 && now.poll_interval_sec <= 60);
  FUZZ_CHECK(now.ui_lang == "en" || now.ui_lang == "zh");
  FUZZ_CHECK(!now.device_uid.empty());
  return 0;
}

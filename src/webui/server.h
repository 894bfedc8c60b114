// The local web UI's server side: one router with exact-path routes serving the page, the icon
// and the JSON API for status, settings, pairing, printers, LAN scan, test print, poll now,
// disconnect, quit and the print previews. Listening is the shell's business
// (webui/http_host.h); this is the router.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "poller/poller.h"
#include "printer_discovery/lan_scanner.h"
#include "webui/http_message.h"
#include "webui/page_access.h"
#include "webui/print_preview.h"

namespace tarnwick::webui {

// The page, compiled in from page/index.html, and what a browser without the page's session
// sees instead (page/how_to_open.html).
extern const std::string_view kIndexHTML;
extern const std::string_view kHowToOpenHTML;

inline constexpr std::chrono::seconds kScanDeadline{6};
inline constexpr std::chrono::milliseconds kQuitDelay{150};
inline constexpr int kIconSize = 64;

// Queue names (absent: sent as null) or a failure shown as a warning.
using PrinterLister = std::function<Result<std::optional<std::vector<std::string>>>()>;
using LANScanner = std::function<std::vector<printer_discovery::DiscoveredPrinter>(
    const printer_discovery::ScanContext& ctx, std::int64_t port)>;
using AutostartSetter = std::function<Result<void>(bool enabled)>;

// What the handlers reach outside the agent; tests replace every one of them.
struct Services {
  PrinterLister list_printers;
  LANScanner scan_lan;
  AutostartSetter set_autostart;
  SteadyClock now;  // how old a one-time code is; the steady clock when empty
};

// lpstat, the real LAN scan and the real login item.
Services SystemServices();

class Server {
 public:
  // `store` and `poller` must outlive the server; `page_key` is what /api/ requests must carry.
  // Nothing listens yet.
  static std::unique_ptr<Server> New(config::Store& store, poller::Poller& poller,
                                     std::string page_key, Services services = SystemServices());

  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The router: every request of every method goes through it.
  webui::Handler Handler();
  // Refuses /api/ requests without the key before their body is read (the router refuses them
  // too, for hosts that do not screen).
  webui::Screen Screen();
  // A one-time code for the page's address: "/?code=" + code gives a browser its session.
  Result<std::string> IssuePageCode();
  // Run 150 ms after a quit request was answered, on a task of its own.
  void SetOnQuit(std::function<void()> callback);

 private:
  using Method = void (Server::*)(const Request&, Response&);
  struct Route {
    std::string_view path;
    std::vector<std::string_view> methods;  // empty: any method
    Method handle;
  };

  Server(config::Store& store, poller::Poller& poller, std::string page_key, Services services);
  void Dispatch(const Request& req, Response& res);
  bool RefuseWithoutKey(const Request& req, Response& res) const;

  void HandleIndex(const Request& req, Response& res);
  void HandleIcon(const Request& req, Response& res);
  void HandleStatus(const Request& req, Response& res);
  void HandleSaveConfig(const Request& req, Response& res);
  void HandlePair(const Request& req, Response& res);
  void HandleDisconnect(const Request& req, Response& res);
  void HandleListPrinters(const Request& req, Response& res);
  void HandleScanLan(const Request& req, Response& res);
  void HandleTestPrint(const Request& req, Response& res);
  void HandlePollNow(const Request& req, Response& res);
  void HandleQuit(const Request& req, Response& res);
  void HandleListPrints(const Request& req, Response& res);
  void HandlePrintPreview(const Request& req, Response& res);
  void HandlePageCode(const Request& req, Response& res);
  void HandleSession(const Request& req, Response& res);

  config::Store& store_;
  poller::Poller& poller_;
  std::vector<Route> mux_;
  std::mutex quit_mu_;
  std::function<void()> on_quit_;
  Services services_;
  PrintPreviews previews_;
  PageAccess access_;
};

// The `port` query parameter of a scan: 9100 when absent, empty, not a decimal number or
// outside 1..65535.
std::int64_t ScanPortParam(const Request& req);

}  // namespace tarnwick::webui

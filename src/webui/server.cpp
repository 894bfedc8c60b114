#include "webui/server.h"

#include <charconv>
#include <thread>
#include <utility>

#include "autostart/autostart.h"
#include "base/version.h"
#include "config/pairing.h"
#include "desktop/icon.h"
#include "platform/platform.h"
#include "spooler/printers.h"
#include "ticket_preview/freetype_fonts.h"
#include "webui/api_records.h"
#include "webui/client_watch.h"
#include "webui/print_preview.h"
#include "webui/reply.h"

namespace tarnwick::webui {
namespace {

constexpr std::string_view kMethodNotAllowed = "method not allowed";
constexpr std::string_view kNotFound = "404 page not found";
constexpr std::string_view kInvalidJSON = "invalid JSON payload";
constexpr std::string_view kPrintNotFound = "print not found";

json::Value PrintersValue(const std::optional<std::vector<std::string>>& names) {
  if (!names) return nullptr;
  return json::Value(*names);
}

void WriteError(Response& res, int status, std::string_view message) {
  WriteJson(res, status, {{"error", std::string(message)}});
}

// A settings change refused for its values is the request's fault; a failed write is ours.
int StoreErrorStatus(const Error& e) { return e.kind == ErrorKind::Invalid ? 400 : 500; }

}  // namespace

Services SystemServices() {
  return Services{
      .list_printers = []() -> Result<std::optional<std::vector<std::string>>> {
        return spooler::ListSystemPrinters();
      },
      .scan_lan = [](const spooler::ScanContext& ctx,
                     std::int64_t port) { return spooler::ScanLAN9100(ctx, port); },
      .set_autostart = [](bool enabled) { return autostart::SetEnabled(enabled); },
  };
}

std::unique_ptr<Server> Server::New(config::Store& store, poller::Poller& poller,
                                    Services services) {
  return std::unique_ptr<Server>(new Server(store, poller, std::move(services)));
}

Server::Server(config::Store& store, poller::Poller& poller, Services services)
    : store_(store), poller_(poller), services_(std::move(services)) {
  mux_ = {
      {"/", {}, &Server::HandleIndex},
      {"/icon.png", {}, &Server::HandleIcon},
      {"/api/status", {"GET"}, &Server::HandleStatus},
      {"/api/config", {"POST"}, &Server::HandleSaveConfig},
      {"/api/pair", {"POST"}, &Server::HandlePair},
      {"/api/disconnect", {"POST"}, &Server::HandleDisconnect},
      {"/api/printers", {"GET"}, &Server::HandleListPrinters},
      {"/api/scan-lan", {"GET", "POST"}, &Server::HandleScanLan},
      {"/api/test-print", {"POST"}, &Server::HandleTestPrint},
      {"/api/poll-now", {"POST"}, &Server::HandlePollNow},
      {"/api/quit", {"POST"}, &Server::HandleQuit},
      {"/api/prints", {"GET"}, &Server::HandleListPrints},
      {kPreviewRoute, {"GET"}, &Server::HandlePrintPreview},
  };
}

Handler Server::Handler() {
  return [this](const Request& req, Response& res) { Dispatch(req, res); };
}

void Server::SetOnQuit(std::function<void()> callback) {
  std::lock_guard lock(quit_mu_);
  on_quit_ = std::move(callback);
}

// Exact paths, and preview paths by their pattern; "/" takes whatever no other route names. HEAD
// is a method of its own, so a GET route refuses it.
void Server::Dispatch(const Request& req, Response& res) {
  const std::string_view path = IsPreviewPath(req.path) ? kPreviewRoute : req.path;
  const Route* chosen = &mux_.front();
  for (const Route& r : mux_) {
    if (r.path == path) {
      chosen = &r;
      break;
    }
  }
  if (!chosen->methods.empty()) {
    bool allowed = false;
    for (std::string_view m : chosen->methods) allowed = allowed || m == req.method;
    if (!allowed) return WriteText(res, 405, kMethodNotAllowed);
  }
  (this->*(chosen->handle))(req, res);
}

void Server::HandleIndex(const Request& req, Response& res) {
  if (req.path != "/") return WriteText(res, 404, kNotFound);
  res.status = 200;
  res.SetHeader("Cache-Control", "no-store");
  res.SetContent(std::string(kIndexHTML), "text/html; charset=utf-8");
}

void Server::HandleIcon(const Request&, Response& res) {
  res.status = 200;
  res.SetHeader("Cache-Control", "public, max-age=86400");
  res.SetContent(desktop::RenderIconPNG(kIconSize), "image/png");
}

void Server::HandleStatus(const Request&, Response& res) {
  auto printers = services_.list_printers();  // a failure only leaves the list out
  const config::Config settings = store_.Get();
  const poller::StatusSnapshot snapshot = poller_.Snapshot();
  WriteJson(res, 200,
            {{"platform", std::string(platform::OSName())},
             {"config", config::PageView(settings)},
             {"status", json::ToValue(snapshot)},
             {"system_printers", printers ? PrintersValue(*printers) : json::Value(nullptr)},
             {"version", std::string(kAgentVersion)}});
}

void Server::HandleSaveConfig(const Request& req, Response& res) {
  config::SettingsSave body;
  if (!json::DecodeFirst(req.body, body)) return WriteError(res, 400, kInvalidJSON);
  auto stored = config::SaveFromPage(store_, body);
  if (!stored) return WriteError(res, StoreErrorStatus(stored.error()), stored.error().message);

  // Rewritten on every save, so a login item removed by hand comes back.
  if (auto enabled = services_.set_autostart(stored->autostart); !enabled) {
    WriteJson(res, 200,
              {{"config", config::PageView(*stored)}, {"warning", enabled.error().message}});
    poller_.Wake();
    return;
  }
  poller_.Wake();
  WriteJson(res, 200, {{"config", config::PageView(*stored)}});
}

void Server::HandlePair(const Request& req, Response& res) {
  PairRequest body;
  if (!json::DecodeFirst(req.body, body)) return WriteError(res, 400, kInvalidJSON);
  auto payload = config::ParsePairingCode(body.pairing_code);
  if (!payload) return WriteError(res, 400, payload.error().message);
  auto stored = config::Pair(store_, payload->url, payload->token);
  if (!stored) return WriteError(res, StoreErrorStatus(stored.error()), stored.error().message);
  poller_.Wake();
  WriteJson(res, 200, {{"config", config::PageView(*stored)}, {"paired_name", payload->name}});
}

void Server::HandleDisconnect(const Request&, Response& res) {
  auto stored = config::Disconnect(store_);
  if (!stored) return WriteError(res, 500, stored.error().message);
  poller_.Wake();
  WriteJson(res, 200, {{"config", config::PageView(*stored)}});
}

void Server::HandleListPrinters(const Request&, Response& res) {
  auto printers = services_.list_printers();
  if (!printers) {
    WriteJson(res, 200,
              {{"printers", json::Value::array()}, {"warning", printers.error().message}});
    return;
  }
  WriteJson(res, 200, {{"printers", PrintersValue(*printers)}});
}

std::int64_t ScanPortParam(const Request& req) {
  const std::string text = req.Param("port");
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::int64_t port = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || port < 1 ||
      port > 65535)
    return spooler::kScanPort;
  return port;
}

// The scan ends at its deadline or when the client goes away, whichever comes first.
void Server::HandleScanLan(const Request& req, Response& res) {
  const std::int64_t port = ScanPortParam(req);
  const ClientHangupWatch client;
  const spooler::ScanContext ctx{.stop = client.Token(),
                                 .deadline = std::chrono::steady_clock::now() + kScanDeadline};
  const std::vector<spooler::DiscoveredPrinter> found = services_.scan_lan(ctx, port);
  json::Value printers = json::Value::array();
  for (const auto& p : found) printers.push_back(json::ToValue(p));
  WriteJson(res, 200, {{"port", port}, {"printers", std::move(printers)}});
}

void Server::HandleTestPrint(const Request&, Response& res) {
  if (auto printed = poller_.PrintLocalTestPage(); !printed)
    return WriteError(res, 400, printed.error().message);
  WriteJson(res, 200, {{"ok", true}});
}

void Server::HandlePollNow(const Request&, Response& res) {
  poller_.Wake();
  WriteJson(res, 200, {{"ok", true}});
}

// The reply goes out when this handler returns; the callback waits a moment so it is written
// before the agent starts to stop.
void Server::HandleQuit(const Request&, Response& res) {
  WriteJson(res, 200, {{"ok", true}});
  std::function<void()> callback;
  {
    std::lock_guard lock(quit_mu_);
    callback = on_quit_;
  }
  if (!callback) return;
  std::thread([callback = std::move(callback)] {
    std::this_thread::sleep_for(kQuitDelay);
    callback();
  }).detach();
}

void Server::HandleListPrints(const Request&, Response& res) {
  json::Value prints = json::Value::array();
  for (const poller::PrintEntry& e : poller_.Prints().List()) prints.push_back(json::ToValue(e));
  WriteJson(res, 200, {{"prints", std::move(prints)}});
}

// The bytes as kept: a PDF exactly as lp read it, a receipt's picture drawn once.
void Server::HandlePrintPreview(const Request& req, Response& res) {
  const std::optional<std::int64_t> id = PreviewID(req.path);
  if (!id) return WriteText(res, 404, kPrintNotFound);
  const auto preview = PreviewOf(poller_.Prints(), *id, ticket_preview::SystemFonts());
  if (!preview) return WriteText(res, 500, preview.error().message);
  if (!*preview) return WriteText(res, 404, kPrintNotFound);
  res.status = 200;
  res.SetHeader("Cache-Control", "no-store");
  res.SetHeader("X-Content-Type-Options", "nosniff");
  res.SetContent(*(*preview)->body, std::string((*preview)->content_type));
}

}  // namespace tarnwick::webui

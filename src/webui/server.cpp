#include "webui/server.h"

#include <charconv>
#include <thread>
#include <utility>

#include "autostart/autostart.h"
#include "base/platform.h"
#include "base/text.h"
#include "base/version.h"
#include "config/field_limits.h"
#include "config/pairing.h"
#include "desktop/icon.h"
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

json::Value configValue(const config::Config& c) { return json::ToValue(toSafeConfig(c)); }

json::Value printersValue(const std::optional<std::vector<std::string>>& names) {
  if (!names) return nullptr;
  return json::Value(*names);
}

// The text settings a request brings, checked before anything is stored.
Result<void> checkTexts(std::string_view url, std::string_view token, std::string_view host = {},
                        std::string_view queue = {}) {
  config::Config c;
  c.StoreURL = url;
  c.AuthToken = token;
  c.LANHost = host;
  c.WindowsPrinterName = queue;
  return config::CheckTextFields(c);
}

void writeError(httplib::Response& res, int status, std::string_view message) {
  writeJSON(res, status, {{"error", std::string(message)}});
}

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
      {"/", {}, &Server::handleIndex},
      {"/icon.png", {}, &Server::handleIcon},
      {"/api/status", {"GET"}, &Server::handleStatus},
      {"/api/config", {"POST"}, &Server::handleSaveConfig},
      {"/api/pair", {"POST"}, &Server::handlePair},
      {"/api/disconnect", {"POST"}, &Server::handleDisconnect},
      {"/api/printers", {"GET"}, &Server::handleListPrinters},
      {"/api/scan-lan", {"GET", "POST"}, &Server::handleScanLAN},
      {"/api/test-print", {"POST"}, &Server::handleTestPrint},
      {"/api/poll-now", {"POST"}, &Server::handlePollNow},
      {"/api/quit", {"POST"}, &Server::handleQuit},
      {"/api/prints", {"GET"}, &Server::handleListPrints},
      {kPreviewRoute, {"GET"}, &Server::handlePrintPreview},
  };
}

Server::HandlerFunc Server::Handler() {
  return [this](const httplib::Request& req, httplib::Response& res) { route(req, res); };
}

void Server::SetOnQuit(std::function<void()> callback) {
  std::lock_guard lock(quit_mu_);
  onQuit_ = std::move(callback);
}

// Exact paths, and preview paths by their pattern; "/" takes whatever no other route names. HEAD
// is a method of its own, so a GET route refuses it.
void Server::route(const httplib::Request& req, httplib::Response& res) {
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
    if (!allowed) return writeText(res, 405, kMethodNotAllowed);
  }
  (this->*(chosen->handle))(req, res);
}

void Server::handleIndex(const httplib::Request& req, httplib::Response& res) {
  if (req.path != "/") return writeText(res, 404, kNotFound);
  res.status = 200;
  res.set_header("Cache-Control", "no-store");
  res.set_content(std::string(kIndexHTML), "text/html; charset=utf-8");
}

void Server::handleIcon(const httplib::Request&, httplib::Response& res) {
  res.status = 200;
  res.set_header("Cache-Control", "public, max-age=86400");
  res.set_content(desktop::RenderIconPNG(kIconSize), "image/png");
}

void Server::handleStatus(const httplib::Request&, httplib::Response& res) {
  auto printers = services_.list_printers();  // a failure only leaves the list out
  const config::Config settings = store_.Get();
  const poller::StatusSnapshot snapshot = poller_.Snapshot();
  writeJSON(res, 200,
            {{"platform", std::string(platform::OSName())},
             {"config", configValue(settings)},
             {"status", json::ToValue(snapshot)},
             {"system_printers", printers ? printersValue(*printers) : json::Value(nullptr)},
             {"version", std::string(kAgentVersion)}});
}

void Server::handleSaveConfig(const httplib::Request& req, httplib::Response& res) {
  saveConfigRequest body;
  if (!json::DecodeFirst(req.body, body)) return writeError(res, 400, kInvalidJSON);
  // A blank token field means: keep the saved one.
  const std::string_view token = text::TrimSpace(body.AuthToken);
  if (auto ok = checkTexts(body.StoreURL, token, body.LANHost, body.WindowsPrinterName); !ok)
    return writeError(res, 400, ok.error().message);

  // Apart from the token and the device UID, the body is the whole record, not a patch.
  auto stored = store_.Modify([&](config::Config& next) {
    next.StoreURL = body.StoreURL;
    if (!token.empty()) next.AuthToken = std::string(token);
    next.OutputMode = body.OutputMode;
    next.LANHost = body.LANHost;
    next.LANPort = body.LANPort;
    next.WindowsPrinterName = body.WindowsPrinterName;
    next.PollIntervalSec = body.PollIntervalSec;
    next.Autostart = body.Autostart;
    next.UILang = body.UILang;
  });
  if (!stored) return writeError(res, 500, stored.error().message);

  // Rewritten on every save, so a login item removed by hand comes back.
  if (auto enabled = services_.set_autostart(stored->Autostart); !enabled) {
    writeJSON(res, 200, {{"config", configValue(*stored)}, {"warning", enabled.error().message}});
    poller_.Wake();
    return;
  }
  poller_.Wake();
  writeJSON(res, 200, {{"config", configValue(*stored)}});
}

void Server::handlePair(const httplib::Request& req, httplib::Response& res) {
  pairRequest body;
  if (!json::DecodeFirst(req.body, body)) return writeError(res, 400, kInvalidJSON);
  auto payload = config::ParsePairingCode(body.PairingCode);
  if (!payload) return writeError(res, 400, payload.error().message);
  if (auto ok = checkTexts(payload->URL, payload->Token); !ok)
    return writeError(res, 400, ok.error().message);

  auto stored = store_.Modify([&](config::Config& next) {
    next.StoreURL = payload->URL;
    next.AuthToken = payload->Token;
  });
  if (!stored) return writeError(res, 500, stored.error().message);
  poller_.Wake();
  writeJSON(res, 200, {{"config", configValue(*stored)}, {"paired_name", payload->Name}});
}

void Server::handleDisconnect(const httplib::Request&, httplib::Response& res) {
  auto stored = store_.Modify([](config::Config& next) {
    next.StoreURL.clear();
    next.AuthToken.clear();
  });
  if (!stored) return writeError(res, 500, stored.error().message);
  poller_.Wake();
  writeJSON(res, 200, {{"config", configValue(*stored)}});
}

void Server::handleListPrinters(const httplib::Request&, httplib::Response& res) {
  auto printers = services_.list_printers();
  if (!printers) {
    writeJSON(res, 200,
              {{"printers", json::Value::array()}, {"warning", printers.error().message}});
    return;
  }
  writeJSON(res, 200, {{"printers", printersValue(*printers)}});
}

std::int64_t scanPortParam(const httplib::Request& req) {
  const std::string text = req.get_param_value("port");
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
void Server::handleScanLAN(const httplib::Request& req, httplib::Response& res) {
  const std::int64_t port = scanPortParam(req);
  const ClientHangupWatch client;
  const spooler::ScanContext ctx{.stop = client.token(),
                                 .deadline = std::chrono::steady_clock::now() + kScanDeadline};
  const std::vector<spooler::DiscoveredPrinter> found = services_.scan_lan(ctx, port);
  json::Value printers = json::Value::array();
  for (const auto& p : found) printers.push_back(json::ToValue(p));
  writeJSON(res, 200, {{"port", port}, {"printers", std::move(printers)}});
}

void Server::handleTestPrint(const httplib::Request&, httplib::Response& res) {
  if (auto printed = poller_.PrintLocalTestPage(); !printed)
    return writeError(res, 400, printed.error().message);
  writeJSON(res, 200, {{"ok", true}});
}

void Server::handlePollNow(const httplib::Request&, httplib::Response& res) {
  poller_.Wake();
  writeJSON(res, 200, {{"ok", true}});
}

// The reply goes out when this handler returns; the callback waits a moment so it is written
// before the agent starts to stop.
void Server::handleQuit(const httplib::Request&, httplib::Response& res) {
  writeJSON(res, 200, {{"ok", true}});
  std::function<void()> callback;
  {
    std::lock_guard lock(quit_mu_);
    callback = onQuit_;
  }
  if (!callback) return;
  std::thread([callback = std::move(callback)] {
    std::this_thread::sleep_for(kQuitDelay);
    callback();
  }).detach();
}

void Server::handleListPrints(const httplib::Request&, httplib::Response& res) {
  json::Value prints = json::Value::array();
  for (const poller::PrintEntry& e : poller_.Prints().List()) prints.push_back(json::ToValue(e));
  writeJSON(res, 200, {{"prints", std::move(prints)}});
}

// The bytes as kept: a PDF exactly as lp read it, a receipt's picture drawn once.
void Server::handlePrintPreview(const httplib::Request& req, httplib::Response& res) {
  const std::optional<std::int64_t> id = PreviewID(req.path);
  if (!id) return writeText(res, 404, kPrintNotFound);
  const auto preview = PreviewOf(poller_.Prints(), *id, ticket_preview::SystemFonts());
  if (!preview) return writeText(res, 500, preview.error().message);
  if (!*preview) return writeText(res, 404, kPrintNotFound);
  res.status = 200;
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(*(*preview)->body, std::string((*preview)->content_type));
}

}  // namespace tarnwick::webui

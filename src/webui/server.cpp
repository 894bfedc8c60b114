#include "webui/server.h"

#include <charconv>
#include <thread>
#include <utility>

#include "autostart/autostart.h"
#include "base/text.h"
#include "base/version.h"
#include "config/field_limits.h"
#include "config/pairing.h"
#include "desktop/icon.h"
#include "platform/platform.h"
#include "printer_discovery/printers.h"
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
constexpr std::string_view kUnauthorized = "unauthorized";

json::Value PrintersValue(const std::optional<std::vector<std::string>>& names) {
  // Absent names become JSON null, which the page can tell from an empty array of printers.
  if (!names) return nullptr;
  return json::Value(*names);
}

// {"error": message, "code": ..., "params": {...}}, and "field" for a field the page can mark.
void WriteError(Response& res, int status, std::string_view message, poller::Coded what,
                std::string_view field = {}) {
  Members members{{"error", std::string(message)},
                  {"code", std::move(what.code)},
                  {"params", std::move(what.params)}};
  if (!field.empty()) members.emplace("field", std::string(field));
  WriteJson(res, status, std::move(members));
}

poller::Coded Said(std::string_view code) { return {std::string(code)}; }

// A settings change refused for its values is the request's fault, and names the field; a failed
// write is ours.
void WriteStoreError(Response& res, const Error& e, const config::Config& sent) {
  const auto problem = e.kind == ErrorKind::Invalid ? config::FindBadTextField(sent) : std::nullopt;
  if (!problem) {
    return WriteError(res, e.kind == ErrorKind::Invalid ? 400 : 500, e.message,
                      Said(poller::code::kSettingsNotSaved));
  }
  poller::Coded what{std::string(problem->kind == config::FieldProblem::Kind::TooLong
                                     ? poller::code::kFieldTooLong
                                     : poller::code::kFieldInvalid),
                     {{"field", std::string(problem->key)}}};
  if (problem->limit > 0) what.params["limit"] = std::to_string(problem->limit);
  WriteError(res, 400, e.message, std::move(what), problem->key);
}

// A pairing code not taken: the store said no or could not be asked (502), the agent could not
// try it (503), or the accepted pairing could not be written (500). `kept` names the pairing
// that stays.
void WritePairingError(Response& res, const Error& e, poller::Coded why,
                       const config::Config& now) {
  const int status = why.code == poller::code::kPairingFailed     ? 502
                     : why.code == poller::code::kPairingNotTried ? 503
                                                                  : 500;
  if (now.IsConfigured()) why.params["kept"] = text::Shown(poller::StoreHost(now.store_url));
  WriteError(res, status, e.message, std::move(why));
}

}  // namespace

Services SystemServices() {
  return Services{
      .list_printers = []() -> Result<std::optional<std::vector<std::string>>> {
        return printer_discovery::ListSystemPrinters();
      },
      .scan_lan = [](const printer_discovery::ScanContext& ctx,
                     std::int64_t port) { return printer_discovery::ScanLAN9100(ctx, port); },
      .set_autostart = [](bool enabled) { return autostart::SetEnabled(enabled); },
      .now = [] { return std::chrono::steady_clock::now(); },
  };
}

std::unique_ptr<Server> Server::New(config::Store& store, poller::Poller& poller,
                                    std::string page_key, Services services) {
  return std::unique_ptr<Server>(
      new Server(store, poller, std::move(page_key), std::move(services)));
}

Server::Server(config::Store& store, poller::Poller& poller, std::string page_key,
               Services services)
    : store_(store),
      poller_(poller),
      services_(std::move(services)),
      access_(std::move(page_key), services_.now) {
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
      {"/api/page-code", {"POST"}, &Server::HandlePageCode},
      {"/api/session", {"GET"}, &Server::HandleSession},
  };
}

Handler Server::Handler() {
  // The returned handler holds a bare `this`, so the server must outlive whatever keeps the
  // handler.
  return [this](const Request& req, Response& res) { Dispatch(req, res); };
}

Screen Server::Screen() {
  return [this](const Request& req, Response& res) { return RefuseWithoutKey(req, res); };
}

Result<std::string> Server::IssuePageCode() { return access_.IssueCode(); }

bool Server::RefuseWithoutKey(const Request& req, Response& res) const {
  if (!req.path.starts_with("/api/") || access_.Admits(req)) return false;
  WriteError(res, 401, kUnauthorized, Said(poller::code::kUnauthorized));
  return true;
}

void Server::SetOnQuit(std::function<void()> callback) {
  std::lock_guard lock(quit_mu_);
  on_quit_ = std::move(callback);
}

// Exact paths, and preview paths by their pattern; "/" takes whatever no other route names. HEAD
// is a method of its own, so a GET route refuses it.
void Server::Dispatch(const Request& req, Response& res) {
  if (RefuseWithoutKey(req, res)) return;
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

// A browser without the session gets it for a fresh code in the address; otherwise it is told
// how to open the page.
void Server::HandleIndex(const Request& req, Response& res) {
  if (req.path != "/") return WriteText(res, 404, kNotFound);
  res.status = 200;
  res.SetHeader("Cache-Control", "no-store");
  res.SetHeader("Referrer-Policy", "no-referrer");
  if (!access_.Admits(req)) {
    const std::string code = req.Param("code");
    if (code.empty() || !access_.Redeem(code))
      return res.SetContent(std::string(kHowToOpenHTML), "text/html; charset=utf-8");
    const auto host = req.headers.find("Host");
    res.SetHeader("Set-Cookie",
                  access_.SessionCookie(host == req.headers.end() ? "" : host->second));
  }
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
  if (!json::DecodeFirst(req.body, body))
    return WriteError(res, 400, kInvalidJSON, Said(poller::code::kInvalidJSON));
  auto stored = config::SaveFromPage(store_, body);
  if (!stored) return WriteStoreError(res, stored.error(), body);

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
  if (!json::DecodeFirst(req.body, body))
    return WriteError(res, 400, kInvalidJSON, Said(poller::code::kInvalidJSON));
  auto payload = config::ParsePairingCode(body.pairing_code);
  if (!payload) {
    return WriteError(res, 400, payload.error().message, Said(poller::code::kPairingCodeInvalid),
                      "pairing_code");
  }
  config::Config sent;
  sent.store_url = payload->url;
  sent.auth_token = payload->token;
  if (auto ok = config::CheckTextFields(sent); !ok) return WriteStoreError(res, ok.error(), sent);
  // The code replaces the stored pairing only once the store has accepted it.
  const ClientHangupWatch client;
  poller::Coded why;
  auto stored = poller_.TryPairing({payload->url, payload->token}, client.Token(), &why);
  if (!stored) return WritePairingError(res, stored.error(), std::move(why), store_.Get());
  WriteJson(res, 200, {{"config", config::PageView(*stored)}, {"paired_name", payload->name}});
}

void Server::HandleDisconnect(const Request&, Response& res) {
  auto stored = config::Disconnect(store_);
  if (!stored) {
    return WriteError(res, 500, stored.error().message, Said(poller::code::kSettingsNotSaved));
  }
  poller_.Wake();
  WriteJson(res, 200, {{"config", config::PageView(*stored)}});
}

void Server::HandleListPrinters(const Request&, Response& res) {
  auto printers = services_.list_printers();
  if (!printers) {
    // A failed lookup still answers 200 with an empty array, so `printers` is present either way
    // and the warning explains why it is empty.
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
    return printer_discovery::kScanPort;
  return port;
}

// The scan ends at its deadline or when the client goes away, whichever comes first.
void Server::HandleScanLan(const Request& req, Response& res) {
  const std::int64_t port = ScanPortParam(req);
  const ClientHangupWatch client;
  const printer_discovery::ScanContext ctx{
      .stop = client.Token(), .deadline = std::chrono::steady_clock::now() + kScanDeadline};
  const std::vector<printer_discovery::DiscoveredPrinter> found = services_.scan_lan(ctx, port);
  json::Value printers = json::Value::array();
  for (const auto& p : found) printers.push_back(json::ToValue(p));
  WriteJson(res, 200, {{"port", port}, {"printers", std::move(printers)}});
}

void Server::HandleTestPrint(const Request&, Response& res) {
  poller::Coded failure;
  if (auto printed = poller_.PrintLocalTestPage(&failure); !printed)
    return WriteError(res, 400, printed.error().message, std::move(failure));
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
    // Copied under the lock and called without it, so a callback may call SetOnQuit without
    // deadlock, and a later replacement does not affect a quit already under way.
    callback = on_quit_;
  }
  if (!callback) return;
  // Detached so that the handler can return at once. The thread owns its copy of the callback and
  // uses no member of the server.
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

// The bytes as kept: a PDF exactly as lp read it, a receipt's picture drawn once. A receipt too
// large to draw is the print's fault, not the agent's.
void Server::HandlePrintPreview(const Request& req, Response& res) {
  const std::optional<std::int64_t> id = PreviewID(req.path);
  if (!id) return WriteText(res, 404, kPrintNotFound);
  const ClientHangupWatch client;
  const auto preview =
      previews_.Of(poller_.Prints(), *id, [&client] { return client.Token().stop_requested(); });
  if (!preview && preview.error().kind == ErrorKind::TooLarge) {
    return WriteError(res, 422, preview.error().message, Said(poller::code::kPreviewTooLarge));
  }
  if (!preview) return WriteText(res, 500, preview.error().message);
  if (!*preview) return WriteText(res, 404, kPrintNotFound);
  res.status = 200;
  res.SetHeader("Cache-Control", "no-store");
  res.SetHeader("X-Content-Type-Options", "nosniff");
  res.SetContent(*(*preview)->body, std::string((*preview)->content_type));
}

void Server::HandlePageCode(const Request&, Response& res) {
  auto code = access_.IssueCode();
  if (!code) return WriteError(res, 500, code.error().message, Said(poller::code::kFailed));
  WriteJson(res, 200,
            {{"code", *code},
             {"expires_in_sec",
              std::chrono::duration_cast<std::chrono::seconds>(kCodeLifetime).count()}});
}

// Lets the page ask whether its browser holds the session, without any other effect.
void Server::HandleSession(const Request&, Response& res) { WriteJson(res, 200, {{"ok", true}}); }

}  // namespace tarnwick::webui

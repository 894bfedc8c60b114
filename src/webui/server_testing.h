// The fixture of the web UI's router tests: the real HTTP host on 127.0.0.1 (port 0), the real
// settings store on a temporary file, a poller whose store client and outputs are in-memory fakes,
// and fake printer listing, LAN scan and login item.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "base/base64.h"
#include "base/version.h"
#include "platform/platform.h"
#include "platform/socket_wait.h"
#include "poller/testing.h"
#include "testing/loopback.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "webui/api_records.h"
#include "webui/http_host.h"
#include "webui/print_preview.h"
#include "webui/server.h"

namespace tarnwick::webui::server_testing {

namespace fs = std::filesystem;
using poller::testing::FakeClient;
using poller::testing::FakeDocumentSpooler;
using poller::testing::FakeSpooler;
using poller::testing::ForwardingDocumentSpooler;
using poller::testing::ForwardingSpooler;
using Clock = std::chrono::steady_clock;

// Holds copies of the response's parts, so it stays valid after the client that fetched it is
// gone.
struct Reply {
  int status = 0;
  httplib::Headers headers;
  std::string body;
  // A missing header gives an empty string, so a test cannot tell it from one sent empty. The
  // lookup ignores case, as httplib's header map does.
  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

// Sends raw bytes in parts and reads until the server closes the connection (or stays silent
// for 10 seconds). Each part after the first goes out once the reply so far ends with `wait_for`.
inline std::string RawExchange(int port, const std::vector<std::string>& parts,
                               std::string_view wait_for = "") {
  const platform::SocketHandle sock = testing::ConnectLoopback(port);
  std::string got;
  if (sock == platform::kNoSocket) return got;
  const auto read_some = [&] {
    char buf[4096];
    if (platform::WaitForSocket(sock, platform::SocketEvent::Read, 10000) !=
        platform::SocketWait::Ready) {
      return false;
    }
    const long n = testing::ReadSocket(sock, buf, sizeof buf);
    if (n <= 0) return false;
    got.append(buf, static_cast<std::size_t>(n));
    return true;
  };
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      while (!got.ends_with(wait_for) && read_some()) {
      }
    }
    (void)testing::WriteSocket(sock, parts[i].data(), parts[i].size());
  }
  while (read_some()) {
  }
  testing::CloseSocket(sock);
  return got;
}
inline std::string RawExchange(int port, const std::string& bytes) {
  return RawExchange(port, std::vector<std::string>{bytes});
}

// The page key the fixture's server takes.
inline constexpr std::string_view kPageKey =
    "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
// A raw request's header line that carries it.
inline std::string KeyHeaderLine() { return "X-Agent-Key: " + std::string(kPageKey) + "\r\n"; }

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config::Config initial = poller::testing::PairedSettings("https://shop.example");
    initial.auth_token = "secret-token-42";
    initial.device_uid = "agent-test-0001";
    initial.windows_printer_name = "Kitchen";
    store_ = std::make_unique<config::Store>(dir_ + "/cfg/config.json", initial);

    client_ = std::make_shared<FakeClient>();
    poller_ = poller::Poller::New(
        *store_, client_,
        [this](const config::Config&) -> Result<std::unique_ptr<spooler::Spooler>> {
          {
            std::lock_guard lock(mu_);  // the factory runs on the server's request threads
            if (!output_error_.empty()) return Fail(output_error_);
            if (driver_) return std::make_unique<ForwardingDocumentSpooler>(driver_printer_);
          }
          return std::unique_ptr<spooler::Spooler>(new ForwardingSpooler(printer_));
        });

    Services services{
        .list_printers = [this]() -> Result<std::optional<std::vector<std::string>>> {
          std::lock_guard lock(mu_);
          return printers_;
        },
        .scan_lan =
            [this](const printer_discovery::ScanContext& ctx, std::int64_t port) {
              std::lock_guard lock(mu_);
              scans_.push_back({ctx.deadline - Clock::now(), port});
              return std::vector<printer_discovery::DiscoveredPrinter>{{"192.168.1.20", port, 3}};
            },
        .set_autostart = [this](bool enabled) -> Result<void> {
          std::lock_guard lock(mu_);
          autostart_calls_.push_back(enabled);
          if (!autostart_error_.empty()) return Fail(autostart_error_);
          return {};
        },
        .now =
            [this] {
              std::lock_guard lock(mu_);
              return now_;
            },
    };
    server_ = Server::New(*store_, *poller_, std::string(kPageKey), std::move(services));
    host_ = std::make_unique<Host>(server_->Handler(), ConnectionLimits{}, server_->Screen());
    auto port = host_->Bind("127.0.0.1:0");
    ASSERT_TRUE(port) << port.error().message;
    port_ = *port;
    serve_ = std::thread([this] { EXPECT_TRUE(host_->Serve()); });
  }

  // Also runs after a SetUp that stopped early, hence both checks. Shutdown makes Serve return,
  // and only then can the join finish; a thread left joinable would end the process when
  // destroyed.
  void TearDown() override {
    if (host_) {
      EXPECT_TRUE(host_->Shutdown(std::chrono::seconds(2)));
    }
    if (serve_.joinable()) serve_.join();
  }

  // A request from this user's page or programs: it carries the key.
  Reply Send(const std::string& method, const std::string& path, const std::string& body = "",
             httplib::Headers headers = {}) {
    headers.emplace("X-Agent-Key", std::string(kPageKey));
    return SendAnonymous(method, path, body, std::move(headers));
  }

  // A request from anyone else on this computer.
  Reply SendAnonymous(const std::string& method, const std::string& path,
                      const std::string& body = "", httplib::Headers headers = {}) {
    httplib::Client cli("127.0.0.1", port_);
    cli.set_read_timeout(std::chrono::seconds(10));
    httplib::Request req;
    req.method = method;
    req.path = path;
    req.headers = std::move(headers);
    req.body = body;
    if (method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE")
      req.set_header("Content-Type", "application/json");
    auto res = cli.send(req);
    if (!res) {
      ADD_FAILURE() << method << " " << path << ": " << httplib::to_string(res.error());
      return {};
    }
    return {res->status, res->headers, res->body};
  }

  // A body that does not parse fails the test and gives a null value, so the caller can go on.
  json::Value BodyJson(const Reply& r) {
    auto v = json::Parse(r.body);
    EXPECT_TRUE(v) << r.body;
    return v ? *v : json::Value();
  }

  // Makes the next settings write fail: the folder of the settings file becomes a plain file.
  void BreakStore() {
    fs::remove_all(dir_ + "/cfg");
    std::ofstream(dir_ + "/cfg") << "not a folder";
  }

  const testing::TempDir tmp_{"tarnwick-webui"};
  const std::string dir_ = tmp_.Str();
  std::unique_ptr<config::Store> store_;
  std::shared_ptr<FakeClient> client_;
  FakeSpooler printer_{"tcp://192.168.1.50:9100"};
  std::string output_error_;
  bool driver_ = false;  // the driver output, `driver_printer_`, in place of `printer_`
  FakeDocumentSpooler driver_printer_{"Driver (Kitchen)"};
  std::unique_ptr<poller::Poller> poller_;

  std::mutex mu_;
  Clock::time_point now_ = Clock::now();  // the server's clock for one-time codes
  Result<std::optional<std::vector<std::string>>> printers_ =
      std::optional<std::vector<std::string>>(std::vector<std::string>{"Kitchen", "Bar"});
  struct Scan {
    Clock::duration left;
    std::int64_t port;
  };
  std::vector<Scan> scans_;
  std::vector<bool> autostart_calls_;
  std::string autostart_error_;

  std::unique_ptr<Server> server_;
  std::unique_ptr<Host> host_;
  int port_ = 0;
  std::thread serve_;
};

}  // namespace tarnwick::webui::server_testing

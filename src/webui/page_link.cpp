/*
 * Turns a listen address into one a browser can open and, given the page key, asks the agent there
 * for a one-time code to append. PageURL and RequestPageAddress both go through TargetOf, so they
 * name the same agent in the same way; only the second makes a network call.
 */
#include "webui/page_link.h"

#include <httplib.h>

#include "base/json.h"
#include "webui/http_host.h"
#include "webui/page_access.h"

namespace tarnwick::webui {
namespace {

constexpr int kConnectSeconds = 3;
constexpr int kReplySeconds = 10;

struct Target {
  std::string host;       // for the connection
  std::string authority;  // for the URL and the Host header
  int port = 0;
};

Result<Target> TargetOf(std::string_view addr) {
  auto parsed = ParseListenAddress(addr);
  if (!parsed) return Fail(ErrorKind::Other, parsed.error().message);
  Target t{.host = parsed->host, .authority = "", .port = parsed->port};
  if (t.host == "0.0.0.0") t.host = "127.0.0.1";
  if (t.host == "::") t.host = "::1";
  // A colon in the host marks an IPv6 address, which needs brackets in a URL while the connection
  // takes it bare: "::" with port 8080 becomes host "::1" and authority "[::1]:8080".
  const bool v6 = t.host.find(':') != std::string::npos;
  t.authority = (v6 ? "[" + t.host + "]" : t.host) + ":" + std::to_string(t.port);
  return t;
}

}  // namespace

Result<std::string> PageURL(std::string_view addr) {
  auto target = TargetOf(addr);
  if (!target) return std::unexpected(target.error());
  return "http://" + target->authority;
}

Result<std::string> RequestPageAddress(std::string_view addr, std::string_view key) {
  auto target = TargetOf(addr);
  if (!target) return std::unexpected(target.error());
  httplib::Client client(target->host, target->port);
  client.set_connection_timeout(kConnectSeconds, 0);
  client.set_read_timeout(kReplySeconds, 0);
  // Host is set outright so that the agent sees the same authority as the returned link carries.
  const httplib::Headers headers = {{std::string(kKeyHeader), std::string(key)},
                                    {"Host", target->authority}};
  const auto reply = client.Post("/api/page-code", headers, "", "application/json");
  if (!reply) return Fail(ErrorKind::Refused, "no agent answers at " + target->authority);
  if (reply->status == 401)
    return Fail(ErrorKind::Invalid, "the agent at " + target->authority + " did not take the key");
  // A body that is not JSON, or has no "code" string, leaves `code` empty and ends in the status
  // error below, even with status 200.
  auto body = json::Parse(reply->body);
  const std::string code =
      body && body->is_object() && body->contains("code") && (*body)["code"].is_string()
          ? (*body)["code"].get<std::string>()
          : std::string();
  if (reply->status != 200 || code.empty())
    return Fail("the agent at " + target->authority + " answered with status " +
                std::to_string(reply->status));
  return "http://" + target->authority + "/?code=" + code;
}

}  // namespace tarnwick::webui

#include "webui/http_host.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>

#include "base/text.h"
#include "webui/reply.h"
#include "webui/request_guard.h"

namespace tarnwick::webui {
namespace {

std::optional<std::string_view> header(const httplib::Request& req, const char* name) {
  const auto it = req.headers.find(name);  // case-insensitive map
  if (it == req.headers.end()) return std::nullopt;
  return std::string_view(it->second);
}

// "address already in use": the system's text with a lower-case first letter.
std::string errnoText(int err) {
  std::string text = err != 0 ? std::strerror(err) : "cannot listen on this address";
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return text;
}

Error addressError(std::string_view addr, std::string_view why) {
  return Error{"listen tcp: address " + std::string(addr) + ": " + std::string(why)};
}

// cpp-httplib refuses a POST that has neither Content-Length nor Transfer-Encoding, which HTTP
// reads as an empty body (curl -X POST sends such requests). Reading the body here, only when
// one is announced, accepts them; the API reads JSON, so a multipart body is left unread.
httplib::Server::HandlerWithContentReader withBody(Server::HandlerFunc router) {
  return [router = std::move(router)](const httplib::Request& req, httplib::Response& res,
                                      const httplib::ContentReader& reader) {
    const bool announced = req.has_header("Content-Length") || req.has_header("Transfer-Encoding");
    if (!announced || req.is_multipart_form_data()) return router(req, res);
    httplib::Request full = req;
    const bool read = reader([&full](const char* data, std::size_t size) {
      full.body.append(data, size);
      return true;
    });
    if (!read) return writeText(res, 400, "request body could not be read");
    router(full, res);
  };
}

}  // namespace

Result<ListenAddress> parseListenAddress(std::string_view addr) {
  ListenAddress out;
  std::string_view port_text;
  if (addr.starts_with('[')) {
    const auto close = addr.find(']');
    if (close == std::string_view::npos)
      return std::unexpected(addressError(addr, "missing ']' in address"));
    out.host = std::string(addr.substr(1, close - 1));
    const std::string_view rest = addr.substr(close + 1);
    if (!rest.starts_with(':'))
      return std::unexpected(addressError(addr, "missing port in address"));
    port_text = rest.substr(1);
  } else {
    const auto colon = addr.rfind(':');
    if (colon == std::string_view::npos)
      return std::unexpected(addressError(addr, "missing port in address"));
    const std::string_view host = addr.substr(0, colon);
    if (host.find(':') != std::string_view::npos)
      return std::unexpected(addressError(addr, "too many colons in address"));
    out.host = host.empty() ? "0.0.0.0" : std::string(host);
    port_text = addr.substr(colon + 1);
  }
  int port = 0;
  const auto [end, ec] =
      std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (!port_text.empty() &&
      (ec != std::errc() || end != port_text.data() + port_text.size() || port < 0 || port > 65535))
    return std::unexpected(addressError(port_text, "invalid port"));
  out.port = port;
  return out;
}

bool isLoopbackAddress(std::string_view addr) {
  auto parsed = parseListenAddress(addr);
  if (!parsed) return false;
  const std::string& host = parsed->host;
  if (text::ToLowerASCII(host) == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

void Host::Listener::closeListener() {
  const socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
  if (sock == INVALID_SOCKET) return;
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
}

Host::Host(Server::HandlerFunc router) {
  http_.set_read_timeout(kReadHeaderTimeout);
  http_.set_keep_alive_timeout(kIdleConnectionTimeoutSec);
  // One request per connection. Besides keeping a stop short, this matters for the guard: a
  // refused request's body is never read, and on a kept-alive connection cpp-httplib would
  // take that body for the next request, past the guard's verdict.
  http_.set_keep_alive_max_count(1);
  // cpp-httplib's default is SO_REUSEPORT, which would let a second agent share the port
  // instead of failing to bind. SO_REUSEADDR only allows a quick restart.
  http_.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });

  // Before routing and before the body is read.
  http_.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    if (auto verdict = checkRequestOrigin(header(req, "Host"), header(req, "Origin"))) {
      writeText(res, verdict->status, verdict->message);
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  http_.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        writeText(res, 500, "internal server error");
      });

  // The router matches paths and methods itself; these only hand every request over.
  const std::string kAnyPath = "[\\s\\S]*";
  const httplib::Server::Handler handler = router;
  http_.Get(kAnyPath, handler);  // GET and HEAD
  http_.Options(kAnyPath, handler);
  const httplib::Server::HandlerWithContentReader with_body = withBody(std::move(router));
  http_.Post(kAnyPath, with_body);
  http_.Put(kAnyPath, with_body);
  http_.Patch(kAnyPath, with_body);
  http_.Delete(kAnyPath, with_body);
}

Result<int> Host::Bind(std::string_view addr) {
  auto parsed = parseListenAddress(addr);
  if (!parsed) return std::unexpected(parsed.error());
  addr_ = std::string(addr);
  errno = 0;
  int port = parsed->port;
  bool ok = false;
  if (port == 0) {
    port = http_.bind_to_any_port(parsed->host);
    ok = port > 0;
  } else {
    ok = http_.bind_to_port(parsed->host, port);
  }
  if (!ok) return Fail("listen tcp " + addr_ + ": bind: " + errnoText(errno));
  std::lock_guard lock(mu_);
  bound_ = true;
  return port;
}

Result<void> Host::Serve() {
  const bool orderly = http_.listen_after_bind();
  const int err = errno;
  {
    std::lock_guard lock(mu_);
    finished_ = true;
  }
  finished_cv_.notify_all();
  if (!orderly) return Fail("accept tcp " + addr_ + ": " + errnoText(err));
  return {};
}

bool Host::Shutdown(std::chrono::milliseconds deadline) {
  http_.closeListener();
  std::unique_lock lock(mu_);
  if (!bound_) return true;
  return finished_cv_.wait_for(lock, deadline, [this] { return finished_; });
}

}  // namespace tarnwick::webui
